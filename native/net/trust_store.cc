/*
 * Builds one X509 certificate store from a public roots file plus optional extra PEM certificates.
 * It hands that store to libcurl handles through the SSL context callback. The store is loaded on
 * the first attach, once per TrustStore. A failed load leaves it null, so TLS setup fails instead
 * of falling back to other roots.
 */
#include "net/trust_store.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <mutex>

namespace kcrm::net {

namespace {

struct StoreDeleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

// Adds every certificate of `pem`; false when it holds none.
bool add_pem_certificates(X509_STORE* store, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  if (!bio) return false;
  int added = 0;
  // Reading stops at the first block that is not a certificate, the end of the text included.
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // an already present certificate is fine
    X509_free(cert);
    ++added;
  }
  // Non-empty extra PEM with no certificate makes the whole store fail to load.
  return added > 0;
}

StorePtr load_store(const TrustSources& sources) {
  StorePtr store(X509_STORE_new());
  if (!store) return nullptr;
  if (X509_STORE_load_file(store.get(), sources.public_roots_file.c_str()) != 1) return nullptr;
  if (!sources.extra_ca_pem.empty() && !add_pem_certificates(store.get(), sources.extra_ca_pem)) return nullptr;
  // What libcurl sets on the stores it loads itself.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

CURLcode use_shared_store(CURL*, void* ssl_ctx, void* user) {
  X509_STORE* store = static_cast<X509_STORE*>(user);
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // up-refs the store
  return CURLE_OK;
}

}  // namespace

struct TrustStore::Loaded {
  std::once_flag once;
  StorePtr store;  // null when loading failed
};

std::string default_public_roots_file() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // The CA bundle libcurl was built with, else OpenSSL's default certificate file.
  if (info && info->cainfo && *info->cainfo) return info->cainfo;
  return X509_get_default_cert_file();
}

TrustStore::TrustStore(TrustSources sources) : sources_(std::move(sources)), loaded_(std::make_unique<Loaded>()) {}
TrustStore::~TrustStore() = default;

const TrustStore::Loaded& TrustStore::loaded() const {
  std::call_once(loaded_->once, [this] {
    loaded_->store = load_store(sources_);
    // Failed PEM reads, including the one that ends each loop, leave errors on this thread's
    // OpenSSL queue that later TLS calls would see.
    ERR_clear_error();
  });
  return *loaded_;
}

Result<void> TrustStore::attach(void* handle) const {
  CURL* curl = static_cast<CURL*>(handle);
  X509_STORE* store = loaded().store.get();
  // Clearing these keeps libcurl from loading its own roots, so verification relies on the store
  // the callback installs.
  bool ok = curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &use_shared_store) == CURLE_OK;
  ok &= curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store) == CURLE_OK;
  if (!ok) return fail("this TLS backend cannot take a shared certificate store");
  return {};
}

}  // namespace kcrm::net
