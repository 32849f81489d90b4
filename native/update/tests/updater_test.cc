/*
 * Drives the updater end to end against a local HTTPS test server: each test publishes a manifest
 * and installer bytes, builds an Updater or UpdateCommands from fixture settings, and inspects the
 * answers, the server's request counts and the files left in a private temporary folder. Installs
 * hand the release to a shell script set as the installer command, and that script writes a marker
 * file that the tests poll for. A RecordingHost records exit requests instead of ending the
 * process. The last test checks target-key matching and the manifest URL helper without a server.
 */
#include "update/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "support/https_test_server.h"
#include "support/recording_host.h"
#include "support/temp_files.h"
#include "test_signing_key.h"
#include "update/platform_keys.h"
#include "update/update_commands.h"

namespace kcrm::update {
namespace {

using kcrm::testing::HttpsTestServer;
using kcrm::testing::RawResponse;
using kcrm::testing::read_file;
using kcrm::testing::RecordingHost;
using kcrm::testing::TemporaryFolder;
using nlohmann::json;
using testing::TestSigningKey;
namespace fs = std::filesystem;

// Paths served by the test server; kInstaller is also the URL that every entry built by entry()
// points at.
constexpr const char* kManifest = "/updates/crm/latest.json";
constexpr const char* kInstaller = "/updates/crm/kalderovin-crm-0.4.0-linux-x86_64.deb";
// The installer file name from the settings, which the script's recorded arguments must end with.
constexpr const char* kReleaseFile = "kalderovin-crm-update.deb";
// Prefix of the per-install folders in the temporary root; installer_folders() finds leftovers by
// it.
constexpr const char* kFolderPrefix = "kalderovin-crm-update-";

// A complete answer of `status` carrying `body` as `content_type`.
RawResponse canned(int status, std::string body, std::string content_type = "application/json") {
  return kcrm::testing::http_response(status, {{"Content-Type", std::move(content_type)}}, std::move(body));
}

// Each test gets a new server, signing key and temporary folder from this fixture.
class UpdaterTest : public ::testing::Test {
 protected:
  // Settings a working updater accepts: the manifest URL on the test server, the fixture key's
  // public key, running version 0.3.12, the Linux target keys, and the test CA as an extra root.
  // The script at stand_in_ is run as `stand_in_ install --yes <release>`.
  UpdaterSettings settings() const {
    return UpdaterSettings{.endpoint = server_.url(kManifest),
                           .public_key = key_.public_key_setting(),
                           .current_version = "0.3.12",
                           .target_keys = linux_target_keys(),
                           .extra_ca_pem = kcrm::testing::test_pki().ca_pem,
                           .temp_root = temp_root_,
                           .installer = {.command = {stand_in_.string(), "install", "--yes"},
                                         .file_name = kReleaseFile,
                                         .relaunch = {}}};
  }

  // A Linux platform entry pointing at kInstaller, with the fixture key's signature over
  // `installer`; the bytes served there must equal `installer` for the signature to match.
  json entry(std::string_view installer) const {
    return {{"url", server_.url(kInstaller)}, {"signature", key_.signature_setting(installer)}};
  }
  // A full manifest offering `version` for linux-x86_64 only, with notes; tests erase or overwrite
  // fields of it to make variants.
  json manifest(std::string_view version, std::string_view installer) const {
    return {{"version", version},
            {"notes", "Исправления и улучшения"},
            {"pub_date", "2026-12-01T10:00:00Z"},
            {"platforms", {{"linux-x86_64", entry(installer)}}}};
  }
  // Serving a path again replaces its answer, which lets a test change the manifest between a
  // check and an install.
  void publish(const json& doc) { server_.serve(kManifest, canned(200, doc.dump())); }
  void publish_installer(std::string bytes) {
    server_.serve(kInstaller, canned(200, std::move(bytes), "application/octet-stream"));
  }

  // Installer folders that the updater left in the temporary root.
  std::vector<fs::path> installer_folders() const {
    std::vector<fs::path> found;
    // Only the top level of the temporary root is scanned; tests expect no match after every
    // install, whether it failed or started.
    for (const auto& item : fs::directory_iterator(temp_root_)) {
      if (item.path().filename().string().starts_with(kFolderPrefix)) found.push_back(item.path());
    }
    return found;
  }

  // The downloaded release (a package: the installer command reads it, nothing executes it).
  std::string marker_installer() const { return "Debian package of 0.4.0\n"; }

  // The stand-in for the system's package installer: records its arguments, the modes of the
  // release's folder and file, and keeps a copy of the release it was handed.
  fs::path write_stand_in_installer() const {
    // The script takes its last argument as the release and copies it to marker.release. It writes
    // all arguments and the octal modes of the release's folder and file to marker.tmp, then
    // renames that to marker, so a poller never reads a half-written marker.
    fs::path script = temp_root_ / "stand-in-installer";
    fs::path marker = temp_root_ / "marker";
    std::ofstream(script) << "#!/bin/sh\nfor release; do :; done\ncp \"$release\" '" << marker.string()
                          << ".release'\nprintf '%s\\n%s %s\\n' \"$*\" \"$(stat -c %a \"${release%/*}\")\" "
                             "\"$(stat -c %a \"$release\")\" > '"
                          << marker.string() << ".tmp' && mv '" << marker.string() << ".tmp' '" << marker.string()
                          << "'\n";
    // owner_all gives the owner read, write and execute, so the updater can run the script.
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  // The installer runs detached and may finish after install has returned, so this polls every 20
  // ms for up to 500 tries, about 10 s; nullopt means the marker never appeared.
  std::optional<std::string> wait_for_marker() const {
    for (int i = 0; i < 500; ++i) {
      if (fs::exists(temp_root_ / "marker")) return read_file(temp_root_ / "marker");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }

  // Members are initialised in declaration order: temp_ must exist before temp_root_ copies its
  // path, and the script is written into temp_root_ last.
  HttpsTestServer server_;
  TestSigningKey key_;
  TemporaryFolder temp_{"kcrm-update-test-"};
  const fs::path temp_root_ = temp_.path();
  const fs::path stand_in_ = write_stand_in_installer();
};

// Each case serves one manifest answer and expects either the exact DesktopUpdateInfo or the
// single failure text; answers that offer nothing also run an install, which must return false
// without exiting.
TEST_F(UpdaterTest, AnswersTheCheckFromTheManifest) {
  const std::string installer = "installer";
  json by_name = manifest("0.4.0", installer);
  by_name.erase("version");
  by_name["name"] = "0.4.0";
  json without_notes = manifest("0.4.0", installer);
  without_notes.erase("notes");
  json top_level = {{"version", "0.4.0-beta.1"}, {"url", server_.url(kInstaller)},
                    {"signature", key_.signature_setting(installer)}};
  json windows_only = manifest("0.4.0", installer);
  windows_only["platforms"] = {{"windows-x86_64-nsis", entry(installer)}, {"windows-x86_64", entry(installer)}};
  json equal_without_entry = windows_only;
  equal_without_entry["version"] = "0.3.12";
  json entry_without_signature = manifest("0.4.0", installer);
  entry_without_signature["platforms"]["linux-x86_64"].erase("signature");
  json numeric_version = manifest("0.4.0", installer);
  numeric_version["version"] = 4;
  json no_platforms = manifest("0.4.0", installer);
  no_platforms.erase("platforms");
  json numeric_notes = manifest("0.4.0", installer);
  numeric_notes["notes"] = 1;

  struct Case {
    const char* name;
    RawResponse response;
    std::optional<DesktopUpdateInfo> info;  // nullopt: the check fails with "Cannot check updates"
  };
  // Nothing offered: the running version is echoed, and version and notes stay null.
  auto none = DesktopUpdateInfo{false, "0.3.12", std::nullopt, std::nullopt};
  // An offer of the given version and notes against running version 0.3.12.
  auto offered = [](const char* version, std::optional<std::string> notes) {
    return DesktopUpdateInfo{true, "0.3.12", version, std::move(notes)};
  };
  // Per these cases, 0.3.13+linux.7 is newer, 0.3.12+2 counts as equal and 0.3.12-rc.1 as older
  // than 0.3.12. An equal version without this build's entry answers "nothing new", while a newer
  // one without it fails, because the version is compared before the entry is looked up.
  const Case cases[] = {
      {"newer release", canned(200, manifest("0.4.0", installer).dump()),
       offered("0.4.0", "Исправления и улучшения")},
      {"version under name", canned(200, by_name.dump()), offered("0.4.0", "Исправления и улучшения")},
      {"no notes", canned(200, without_notes.dump()), offered("0.4.0", std::nullopt)},
      {"top-level url and signature", canned(200, top_level.dump()), offered("0.4.0-beta.1", std::nullopt)},
      {"version written with build metadata", canned(200, manifest("0.3.13+linux.7", installer).dump()),
       offered("0.3.13+linux.7", "Исправления и улучшения")},
      {"equal version", canned(200, manifest("0.3.12", installer).dump()), none},
      {"equal version with build metadata", canned(200, manifest("0.3.12+2", installer).dump()), none},
      {"pre-release of the running version", canned(200, manifest("0.3.12-rc.1", installer).dump()), none},
      {"older version", canned(200, manifest("0.2.99", installer).dump()), none},
      {"equal version without our entry", canned(200, equal_without_entry.dump()), none},
      {"no content", canned(204, ""), none},
      {"server error", canned(500, "{}"), std::nullopt},
      {"not found", canned(404, ""), std::nullopt},
      {"invalid JSON", canned(200, "{\"version\": \"0.4.0\","), std::nullopt},
      {"manifest over 1 MiB", canned(200, std::string(1 << 20, ' ') + manifest("0.4.0", installer).dump()),
       std::nullopt},
      {"not an object", canned(200, "[\"0.4.0\"]"), std::nullopt},
      {"no version", canned(200, json{{"platforms", json::object()}}.dump()), std::nullopt},
      {"version not text", canned(200, numeric_version.dump()), std::nullopt},
      {"version not semantic", canned(200, manifest("0.4", installer).dump()), std::nullopt},
      {"notes not text", canned(200, numeric_notes.dump()), std::nullopt},
      {"no platforms and no top-level entry", canned(200, no_platforms.dump()), std::nullopt},
      {"newer release without our entry", canned(200, windows_only.dump()), std::nullopt},
      {"our entry without signature", canned(200, entry_without_signature.dump()), std::nullopt},
  };

  // The oversized case is 1048576 spaces followed by the JSON, more than the 1 MiB the updater
  // reads, so that fetch fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.serve(kManifest, c.response);
    // A fresh updater per case, so no case depends on an earlier check.
    auto updater = Updater::create(settings());
    ASSERT_TRUE(updater);
    auto info = updater->check();
    if (!c.info) {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error(), "Cannot check updates");
      continue;
    }
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(to_json(*info), to_json(*c.info));
    // Only answers that offer nothing go on to the install check, since installing an offer would
    // download and exit.
    if (c.info->available) continue;

    // Nothing newer: installing answers false and downloads nothing.
    RecordingHost host;
    auto installed = UpdateCommands(settings()).install_desktop_update(host);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, json(false));
    EXPECT_TRUE(host.exit_codes.empty());
  }
  // Across all cases the installer URL is never requested, because no case reaches a download.
  EXPECT_EQ(server_.hits(kInstaller), 0);
}

// Compares dumped text rather than parsed values, which pins the key order and the null rendering.
TEST_F(UpdaterTest, CheckAnswerHasTheFieldsOfTheRecordInItsOrder) {
  publish(manifest("0.3.12", "x"));
  auto answer = UpdateCommands(settings()).check_desktop_update();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->dump(), R"({"available":false,"current_version":"0.3.12","version":null,"notes":null})");
  EXPECT_EQ(to_json(DesktopUpdateInfo{true, "0.3.12", "0.4.0", "n"}).dump(),
            R"({"available":true,"current_version":"0.3.12","version":"0.4.0","notes":"n"})");
}

// Each case spoils one setting; both commands must then fail with the same text, without
// contacting the server or asking the host to exit.
TEST_F(UpdaterTest, IsUnavailableWhenTheSettingsCannotMakeAnUpdater) {
  struct Case {
    const char* name;
    void (*change)(UpdaterSettings&);
  };
  const Case cases[] = {
      {"no endpoint", [](UpdaterSettings& s) { s.endpoint.clear(); }},
      {"plain http endpoint", [](UpdaterSettings& s) { s.endpoint.replace(0, 5, "http"); }},
      {"not a URL", [](UpdaterSettings& s) { s.endpoint = "latest.json"; }},
      {"no public key", [](UpdaterSettings& s) { s.public_key.clear(); }},
      {"public key not Base64", [](UpdaterSettings& s) { s.public_key = "RWQ not base64"; }},
      {"public key as plain text", [](UpdaterSettings& s) { s.public_key = testing::base64_of("untrusted comment: x\n"); }},
      {"no running version", [](UpdaterSettings& s) { s.current_version.clear(); }},
      {"no target keys", [](UpdaterSettings& s) { s.target_keys.clear(); }},
      {"extra CA without a certificate", [](UpdaterSettings& s) { s.extra_ca_pem = "not a certificate"; }},
  };
  publish(manifest("0.4.0", "x"));
  RecordingHost host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = settings();
    c.change(s);
    UpdateCommands commands(s);
    auto checked = commands.check_desktop_update();
    auto installed = commands.install_desktop_update(host);
    ASSERT_FALSE(checked);
    ASSERT_FALSE(installed);
    EXPECT_EQ(checked.error(), "Updater unavailable");
    EXPECT_EQ(installed.error(), "Updater unavailable");
  }
  // Zero manifest hits show that bad settings are refused in Updater::create, before any request
  // is made.
  EXPECT_EQ(server_.hits(kManifest), 0);
  EXPECT_TRUE(host.exit_codes.empty());
}

// Creation succeeds in both cases, so the failure comes from the fetch itself.
TEST_F(UpdaterTest, CannotCheckAnUnreachableOrUntrustedServer) {
  publish(manifest("0.4.0", "x"));
  auto untrusted = settings();
  untrusted.extra_ca_pem.clear();  // the test CA is not among the system roots
  auto closed_port = settings();
  // Port 1 on loopback is expected to refuse the connection.
  closed_port.endpoint = "https://127.0.0.1:1/updates/crm/latest.json";
  for (const auto& s : {untrusted, closed_port}) {
    auto updater = Updater::create(s);
    ASSERT_TRUE(updater);
    auto info = updater->check();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "Cannot check updates");
  }
  // The untrusted case fails during the TLS handshake, so the server records no manifest request
  // for it either.
  EXPECT_EQ(server_.hits(kManifest), 0);
}

// Shows that install fetches the manifest itself: once the offer is withdrawn, install returns
// false, the manifest is hit twice and the installer never.
TEST_F(UpdaterTest, InstallChecksAgainInsteadOfReusingAnEarlierCheck) {
  publish(manifest("0.4.0", marker_installer()));
  publish_installer(marker_installer());
  auto updater = Updater::create(settings());
  ASSERT_TRUE(updater);
  auto info = updater->check();
  ASSERT_TRUE(info && info->available);

  publish(manifest("0.3.12", marker_installer()));  // withdrawn in the meantime
  RecordingHost host;
  auto installed = updater->install([&](int code) { host.exit_process(code); });
  ASSERT_TRUE(installed);
  EXPECT_FALSE(*installed);
  EXPECT_EQ(server_.hits(kManifest), 2);
  EXPECT_EQ(server_.hits(kInstaller), 0);
}

// Every case publishes an entry whose signature, URL or download is wrong; install must fail with
// one text, leave no folder and never run the script.
TEST_F(UpdaterTest, RunsNothingWhenTheInstallerIsNotTrustworthy) {
  TestSigningKey other_key;
  const std::string installer = marker_installer();
  struct Case {
    const char* name;
    json entry;
    std::optional<RawResponse> download;  // nullopt: the installer URL answers 404
  };
  auto signed_entry = [&](std::string signature) {
    return json{{"url", server_.url(kInstaller)}, {"signature", std::move(signature)}};
  };
  json plain_http = entry(installer);
  // substr(5) drops "https", so the entry points at the same path over plain http.
  plain_http["url"] = "http" + server_.url(kInstaller).substr(5);
  const RawResponse real = canned(200, installer, "application/octet-stream");
  const Case cases[] = {
      {"signed by another key", signed_entry(other_key.signature_setting(installer)), real},
      {"tampered installer", entry(installer), canned(200, installer + "rm -rf ~\n", "application/octet-stream")},
      {"installer not found", entry(installer), std::nullopt},
      {"installer server error", entry(installer), canned(500, installer, "application/octet-stream")},
      {"installer over plain http", plain_http, real},
      {"signature not Base64", signed_entry("untrusted comment: x"), real},
      {"signature file not Base64-encoded",
       signed_entry(key_.signature_file(installer, minisign::Algorithm::Prehashed)), real},
      {"empty signature", signed_entry(""), real},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json doc = manifest("0.4.0", installer);
    doc["platforms"]["linux-x86_64"] = c.entry;
    publish(doc);
    // Cases without a download get a 404 from the installer URL.
    server_.serve(kInstaller, c.download.value_or(canned(404, "not found", "text/plain")));

    RecordingHost host;
    auto installed = UpdateCommands(settings()).install_desktop_update(host);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Installation failed");
    EXPECT_TRUE(host.exit_codes.empty());
    // Failed installs leave no installer folder in the temporary root.
    EXPECT_TRUE(installer_folders().empty());
  }
  // Only the script writes the marker, so its absence shows that no case ran it.
  EXPECT_FALSE(fs::exists(temp_root_ / "marker"));
}

// Runs a full install once with each minisign signature algorithm and checks what the script
// received.
TEST_F(UpdaterTest, StartsAVerifiedInstallerDetachedAndEndsTheProcess) {
  for (auto algorithm : {minisign::Algorithm::Prehashed, minisign::Algorithm::Legacy}) {
    SCOPED_TRACE(algorithm == minisign::Algorithm::Prehashed ? "prehashed" : "legacy");
    const std::string installer = marker_installer();
    json doc = manifest("0.4.0", installer);
    doc["platforms"]["linux-x86_64"]["signature"] = key_.signature_setting(installer, algorithm);
    publish(doc);
    publish_installer(installer);

    RecordingHost host;
    auto installed = UpdateCommands(settings()).install_desktop_update(host);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(*installed, json(true));
    // Exactly one exit request, with code 0, made after the installer was started.
    EXPECT_EQ(host.exit_codes, std::vector<int>{0});
    EXPECT_EQ(host.restarts, 0);

    // The script runs after install has returned, so its marker is polled for.
    auto marker = wait_for_marker();
    ASSERT_TRUE(marker) << "the installer did not run";
    // The installer got the verified release in a private folder, which is gone once it has ended.
    const std::regex handed_over("install --yes " + temp_root_.string() + "/kalderovin-crm-update-[A-Za-z0-9]{6}/" +
                                 kReleaseFile + "\n700 600\n");
    // The recorded text must be the command's arguments and the release path inside a folder named
    // by the prefix plus six alphanumerics, then mode 700 for that folder and 600 for the file.
    EXPECT_TRUE(std::regex_match(*marker, handed_over)) << *marker;
    EXPECT_EQ(read_file(temp_root_ / "marker.release"), installer);
    // The folder is removed only after the script ends, so this polls for up to about 10 s before
    // asserting.
    for (int i = 0; i < 500 && !installer_folders().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(installer_folders().empty());

    // Removing the marker lets the next iteration's wait see only its own run.
    fs::remove(temp_root_ / "marker");
  }

  auto requests = server_.requests();
  // Each iteration makes two requests, the manifest and then the installer, so there are four in
  // all; only the first two are checked for headers.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("User-Agent"), "kalderovin-crm-updater/0.3.12");
  EXPECT_EQ(requests[1].target, kInstaller);
  EXPECT_EQ(requests[1].header("Accept"), "application/octet-stream");
}

// A missing program and a file that cannot be executed both make the start fail; the process must
// not exit, and the release's folder must be removed.
TEST_F(UpdaterTest, KeepsRunningWhenTheInstallerCannotBeStarted) {
  publish(manifest("0.4.0", marker_installer()));
  publish_installer(marker_installer());
  for (const char* command : {"/nonexistent/package-installer", "/dev/null"}) {
    SCOPED_TRACE(command);
    auto s = settings();
    s.installer.command = {command};
    RecordingHost host;
    auto installed = UpdateCommands(s).install_desktop_update(host);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), "Installation failed");
    EXPECT_TRUE(host.exit_codes.empty());
    EXPECT_TRUE(installer_folders().empty());
  }
}

// The release folder written by scripts/publish-update.sh (signed by the minisign tool) installs.
TEST_F(UpdaterTest, InstallsAReleaseWrittenByThePublishScript) {
  // Skips unless the external tools used below are on PATH.
  if (std::system("command -v minisign >/dev/null && command -v jq >/dev/null && command -v dpkg-deb >/dev/null") !=
      0) {
    GTEST_SKIP() << "minisign, jq or dpkg-deb is not installed";
  }
  const fs::path keys = temp_root_ / "keys";
  const fs::path updates = temp_root_ / "updates";
  fs::create_directory(keys);
  // A package of the client as the release build makes it (its content matters not here).
  const fs::path tree = temp_root_ / "tree";
  // A minimal Debian package tree: a control file and one file under usr/bin.
  fs::create_directories(tree / "DEBIAN");
  fs::create_directories(tree / "usr/bin");
  std::ofstream(tree / "DEBIAN/control") << "Package: kalderovin-crm\nVersion: 0.4.0\nArchitecture: amd64\n"
                                            "Maintainer: kalderovin <packages@kalderovin.ru>\n"
                                            "Description: desktop client\n test release\n";
  std::ofstream(tree / "usr/bin/kalderovin-crm") << "#!/bin/sh\n";
  const fs::path package = temp_root_ / "kalderovin-crm_0.4.0_amd64.deb";
  // --root-owner-group makes dpkg-deb record root ownership without running as root.
  ASSERT_EQ(std::system(("dpkg-deb --root-owner-group -b '" + tree.string() + "' '" + package.string() +
                         "' >/dev/null")
                            .c_str()),
            0);
  // -W makes a key without a password, and reading stdin from /dev/null keeps minisign from
  // prompting.
  std::string generate = "minisign -G -W -p '" + (keys / "k.pub").string() + "' -s '" + (keys / "k.sec").string() +
                         "' >/dev/null 2>&1 </dev/null";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  // The publish script gets the server origin, the secret key and the notes through the
  // environment, and the version, package and output folder as arguments. It writes
  // crm/latest.json and the renamed package under `updates`.
  std::string publish = "KCRM_SITE_ORIGIN='" + server_.url("") + "' KCRM_UPDATE_KEY='" + (keys / "k.sec").string() +
                        "' KCRM_UPDATE_NOTES='Новая версия' '" KCRM_SOURCE_DIR "/scripts/publish-update.sh' 0.4.0 '" +
                        package.string() + "' '" + updates.string() + "' >/dev/null";
  ASSERT_EQ(std::system(publish.c_str()), 0);

  const std::string file = "kalderovin-crm-0.4.0-linux-x86_64.deb";
  // Serves the script's output under the paths its manifest names, with the manifest at kManifest.
  server_.serve(kManifest, canned(200, read_file(updates / "crm" / "latest.json")));
  server_.serve(std::string("/updates/crm/") + file,
                canned(200, read_file(updates / "crm" / file), "application/octet-stream"));
  auto s = settings();
  // The setting holds the Base64 of the whole public-key file, so the k.pub text is encoded as it
  // is.
  s.public_key = testing::base64_of(read_file(keys / "k.pub"));

  auto info = UpdateCommands(s).check_desktop_update();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(), R"({"available":true,"current_version":"0.3.12","version":"0.4.0","notes":"Новая версия"})");
  RecordingHost host;
  auto installed = UpdateCommands(s).install_desktop_update(host);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(host.exit_codes, std::vector<int>{0});
  ASSERT_TRUE(wait_for_marker());
  // The script's copy equals the package, so the bytes passed download and verification unchanged.
  EXPECT_EQ(read_file(temp_root_ / "marker.release"), read_file(package));
}

// The first of the build's target keys found in the manifest wins, whatever order the manifest
// lists its entries in.
TEST(PlatformKeys, PickTheFirstListedEntryOfTheBuild) {
  // Each entry's URL ends in its key, so the picked key can be read back from the URL.
  auto manifest_with = [&](std::vector<std::string> keys) {
    json platforms = json::object();
    for (auto& k : keys) platforms[k] = {{"url", "https://example.org/" + k}, {"signature", "s"}};
    return Manifest::parse(json{{"version", "1.0.0"}, {"platforms", platforms}}.dump());
  };
  struct Case {
    std::vector<std::string> target_keys;
    std::vector<std::string> published;
    const char* picked;  // nullptr: no entry for this build
  };
  // The third case lists windows-x86_64 first, yet the NSIS build picks windows-x86_64-nsis. The
  // fourth shows the NSIS build falling back to plain windows-x86_64 and ignoring -msi.
  const Case cases[] = {
      {linux_target_keys(), {"linux-x86_64", "windows-x86_64"}, "linux-x86_64"},
      {linux_target_keys(), {"windows-x86_64-nsis", "darwin-aarch64"}, nullptr},
      {windows_target_keys(WindowsInstaller::Nsis), {"windows-x86_64", "windows-x86_64-nsis"}, "windows-x86_64-nsis"},
      {windows_target_keys(WindowsInstaller::Nsis), {"windows-x86_64-msi", "windows-x86_64"}, "windows-x86_64"},
      {windows_target_keys(WindowsInstaller::Msi), {"windows-x86_64-nsis", "windows-x86_64-msi"}, "windows-x86_64-msi"},
      {windows_target_keys(WindowsInstaller::Msi), {"windows-x86_64-nsis", "linux-x86_64"}, nullptr},
  };
  for (const auto& c : cases) {
    auto parsed = manifest_with(c.published);
    ASSERT_TRUE(parsed);
    auto picked = parsed->entry_for(c.target_keys);
    if (c.picked == nullptr) {
      EXPECT_FALSE(picked);
    } else {
      ASSERT_TRUE(picked);
      EXPECT_EQ(picked->url, std::string("https://example.org/") + c.picked);
    }
  }
  // This test build uses the Linux target keys.
  EXPECT_EQ(this_build_target_keys(), linux_target_keys());
  // A trailing slash on the origin is dropped before kManifestPath is appended.
  EXPECT_EQ(manifest_endpoint("https://site.example/"), "https://site.example/updates/crm/latest.json");
}

}  // namespace
}  // namespace kcrm::update
