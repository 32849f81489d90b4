/*
 * Tests the minisign parsing and verifying calls against files written by TestSigningKey and, when
 * it is installed, by the minisign tool. The files have four lines: an untrusted comment, a Base64
 * signature line, the trusted comment, and a Base64 global signature over the signature and that
 * comment. Bad files are built by replacing one line through with_line and line_of, and parse or
 * verify must refuse them.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_files.h"
#include "test_signing_key.h"
#include "base/base64.h"

namespace kcrm::update {
namespace {

using kcrm::testing::read_file;
using minisign::Algorithm;
using testing::bytes_of;
using testing::TestSigningKey;

bool verifies(const TestSigningKey& key, std::string_view signature_file, std::string_view data) {
  auto pub = minisign::parse_public_key(key.public_key_file());
  auto sig = minisign::parse_signature(signature_file);
  // A parse failure also yields false, so a refusal case may fail at parsing or at the signature
  // check.
  return pub && sig && minisign::verify(*pub, *sig, bytes_of(data));
}

// Replaces line `index` (0-based) of a minisign file.
std::string with_line(std::string_view file, int index, std::string_view line) {
  std::istringstream in{std::string(file)};
  std::string out, current;
  // Every line, kept or replaced, gets a '\n', so the result ends in one even if the input did
  // not.
  for (int i = 0; std::getline(in, current); ++i) out += (i == index ? std::string(line) : current) + "\n";
  return out;
}

std::string line_of(std::string_view file, int index) {
  std::istringstream in{std::string(file)};
  std::string current;
  for (int i = 0; i <= index; ++i) std::getline(in, current);
  return current;
}

TEST(Minisign, VerifiesBothSignatureAlgorithms) {
  TestSigningKey key;
  // The length 19 keeps the NUL and control bytes, which a C string would cut at the NUL.
  const std::string data("installer bytes\n\0\1\2", 19);
  for (auto algorithm : {Algorithm::Prehashed, Algorithm::Legacy}) {
    auto file = key.signature_file(data, algorithm);
    auto sig = minisign::parse_signature(file);
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->algorithm, algorithm);
    // The default trusted comment of TestSigningKey comes back without its "trusted comment: "
    // prefix.
    EXPECT_EQ(sig->trusted_comment, "timestamp:1700000000\tfile:installer");
    EXPECT_TRUE(verifies(key, file, data));
  }
}

TEST(Minisign, ConfiguredKeyIsBase64OfTheKeyFile) {
  TestSigningKey key;
  // 152 characters is the Base64 length of the whole key file text, at four characters per three
  // bytes.
  EXPECT_EQ(key.public_key_setting().size(), 152u);
  auto decoded = minisign::decode_public_key(key.public_key_setting());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->key_id, key.key_id());
  EXPECT_FALSE(minisign::decode_public_key(key.public_key_file()));  // the raw text is not the setting
}

TEST(Minisign, RefusesWhatTheKeyDidNotSign) {
  TestSigningKey key;
  TestSigningKey other;
  TestSigningKey impostor;  // another key claiming our key id
  // Same key id with a different key, so a check of the id alone would accept its signatures.
  impostor.set_key_id(key.key_id());
  const std::string data = "the real installer";
  auto good = key.signature_file(data, Algorithm::Prehashed);
  std::string signature_line = line_of(good, 1);
  auto raw = decode_base64_strict(signature_line);
  ASSERT_TRUE(raw);
  auto flipped = *raw;
  // Flipping the low bit of the last byte alters the Ed25519 signature itself.
  flipped.back() ^= 0x01;
  auto as_legacy = *raw;
  // Byte 1 is the algorithm marker; 'd' claims legacy while the signature was made over the
  // prehash.
  as_legacy[1] = 'd';

  struct Case {
    const char* name;
    std::string signature_file;
    std::string data;
  };
  const Case cases[] = {
      {"another key", other.signature_file(data, Algorithm::Prehashed), data},
      {"another key with our key id", impostor.signature_file(data, Algorithm::Prehashed), data},
      {"tampered file", good, "the real installer!"},
      {"truncated file", good, data.substr(0, data.size() - 1)},
      {"tampered trusted comment", with_line(good, 2, "trusted comment: timestamp:1700000001\tfile:installer"), data},
      {"tampered signature bytes", with_line(good, 1, encode_base64(flipped)), data},
      {"prehashed signature declared legacy", with_line(good, 1, encode_base64(as_legacy)), data},
      {"global signature of another signature", with_line(good, 3, line_of(key.signature_file("x", Algorithm::Prehashed), 3)), data},
  };
  // The untouched file must verify first, so each refusal below comes from its one change.
  ASSERT_TRUE(verifies(key, good, data));
  for (const auto& c : cases) EXPECT_FALSE(verifies(key, c.signature_file, c.data)) << c.name;
}

TEST(Minisign, RefusesMalformedFiles) {
  TestSigningKey key;
  auto good = key.signature_file("data", Algorithm::Prehashed);
  auto raw = decode_base64_strict(line_of(good, 1));
  ASSERT_TRUE(raw);
  auto unknown_algorithm = *raw;
  unknown_algorithm[1] = 'X';
  auto short_line = *raw;
  short_line.pop_back();

  // Each entry breaks one rule: empty text, no trusted comment, a wrong first-line prefix, a
  // trusted comment without its prefix, damaged Base64, an unknown algorithm, a signature one byte
  // short, a cut global signature, and an extra line.
  const std::string bad_signatures[] = {
      "",
      good.substr(0, good.find("trusted comment")),
      with_line(good, 0, "comment: signature"),
      with_line(good, 2, "timestamp:1700000000"),
      with_line(good, 1, line_of(good, 1) + "="),
      with_line(good, 1, line_of(good, 1).substr(1)),
      with_line(good, 1, encode_base64(unknown_algorithm)),
      with_line(good, 1, encode_base64(short_line)),
      with_line(good, 3, line_of(good, 3).substr(4)),
      good + "extra line\n",
  };
  for (const auto& text : bad_signatures) EXPECT_FALSE(minisign::parse_signature(text)) << text;
  // A trailing empty line alone is still accepted.
  EXPECT_TRUE(minisign::parse_signature(good + "\n"));

  auto pub = key.public_key_file();
  // Keys are refused when empty, without their comment line, with a wrong comment, with cut
  // Base64, or with changed leading characters.
  const std::string bad_keys[] = {
      "",
      line_of(pub, 1),
      with_line(pub, 0, "public key"),
      with_line(pub, 1, line_of(pub, 1).substr(4)),
      with_line(pub, 1, "RU" + line_of(pub, 1).substr(2)),
  };
  for (const auto& text : bad_keys) EXPECT_FALSE(minisign::parse_public_key(text)) << text;
  EXPECT_FALSE(minisign::decode_signature("not base64!"));
}

// Signatures made by the minisign tool itself, in its default (prehashed) and legacy forms.
TEST(Minisign, VerifiesSignaturesOfTheMinisignTool) {
  // Skips rather than fails where the minisign command cannot be found.
  if (std::system("command -v minisign >/dev/null") != 0) GTEST_SKIP() << "minisign is not installed";
  const kcrm::testing::TemporaryFolder temporary("kcrm-minisign-");
  const std::filesystem::path& folder = temporary.path();
  auto run = [&](const std::string& arguments) {
    std::string command = "minisign " + arguments + " >/dev/null 2>&1 </dev/null";
    return std::system(command.c_str());
  };
  const std::string data = "#!/bin/sh\nexit 0\n";
  std::ofstream(folder / "installer", std::ios::binary) << data;
  ASSERT_EQ(run("-G -W -p " + (folder / "k.pub").string() + " -s " + (folder / "k.sec").string()), 0);
  ASSERT_EQ(run("-S -s " + (folder / "k.sec").string() + " -m " + (folder / "installer").string()), 0);
  // The -l run writes the legacy form, which the later algorithm check expects.
  ASSERT_EQ(run("-S -l -s " + (folder / "k.sec").string() + " -x " + (folder / "legacy.minisig").string() + " -m " +
                (folder / "installer").string()),
            0);

  // decode_public_key and decode_signature take Base64 of the whole file, while parse_signature
  // takes the file text.
  auto key = minisign::decode_public_key(testing::base64_of(read_file(folder / "k.pub")));
  auto prehashed = minisign::decode_signature(testing::base64_of(read_file(folder / "installer.minisig")));
  auto legacy = minisign::parse_signature(read_file(folder / "legacy.minisig"));
  ASSERT_TRUE(key && prehashed && legacy);
  EXPECT_EQ(prehashed->algorithm, Algorithm::Prehashed);
  EXPECT_EQ(legacy->algorithm, Algorithm::Legacy);
  EXPECT_TRUE(minisign::verify(*key, *prehashed, bytes_of(data)));
  EXPECT_TRUE(minisign::verify(*key, *legacy, bytes_of(data)));
  // One extra byte of data must break the prehashed signature.
  EXPECT_FALSE(minisign::verify(*key, *prehashed, bytes_of(data + " ")));
}

}  // namespace
}  // namespace kcrm::update
