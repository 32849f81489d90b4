// The script the own page gets at document start, run in a bare JavaScriptCore context with a
// stand-in for the shell's message handler: what the page sees of the build's origins and what
// its invokes carry.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>

#include "app/page_scripts.h"

namespace {

struct Unref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
using ContextPtr = std::unique_ptr<JSCContext, Unref>;
using ValuePtr = std::unique_ptr<JSCValue, Unref>;

// Evaluates with the script's explicit length; on a thrown error it clears the pending exception,
// so the next evaluation starts clean, and returns "exception: " plus its message instead of the
// result.
std::string evaluate(JSCContext* context, const std::string& script) {
  ValuePtr result(jsc_context_evaluate(context, script.c_str(), static_cast<gssize>(script.size())));
  if (JSCException* exception = jsc_context_get_exception(context)) {
    std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
    return "exception: " + message;
  }
  char* text = jsc_value_to_string(result.get());
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

constexpr const char* kFakePage = R"js(
  globalThis.window = globalThis;
  window.sent = [];
  window.addEventListener = () => {};
  window.webkit = { messageHandlers: { kcrm: { postMessage(message) { window.sent.push(message); return Promise.resolve(null); } } } };
)js";

TEST(PageScript, HandsThePageTheBuildsOriginsAndKeysEveryInvoke) {
  const kcrm::app::PageSettings settings{.crm_api_origin = "https://api.example-crm.ru",
                                         .web_crm_origin = "https://crm.example-crm.ru:8443",
                                         .site_origin = "https://www.example-crm.ru",
                                         .platform = "linux",
                                         .bridge_key = kcrm::app::make_bridge_key()};
  // A key is 64 characters, and a second call yields a different one, so each call makes a fresh
  // key.
  ASSERT_EQ(settings.bridge_key.size(), 64u);
  EXPECT_NE(settings.bridge_key, kcrm::app::make_bridge_key());

  ContextPtr context(jsc_context_new());
  evaluate(context.get(), kFakePage);
  // "undefined" is the completion value of a script that ran without throwing; a thrown error
  // would come back as "exception: ..." from evaluate.
  ASSERT_EQ(evaluate(context.get(), kcrm::app::page_user_script(settings)), "undefined");

  EXPECT_EQ(evaluate(context.get(), "JSON.stringify(window.__KCRM__.origins)"),
            R"({"crmApi":"https://api.example-crm.ru","webCrm":"https://crm.example-crm.ru:8443",)"
            R"("site":"https://www.example-crm.ru"})");
  EXPECT_EQ(evaluate(context.get(), "window.__KCRM__.platform"), "linux");
  // The page can neither replace the bridge nor change what it was handed.
  EXPECT_EQ(evaluate(context.get(), "window.__KCRM__.origins.crmApi = 'https://evil.test'; window.__KCRM__ = null; "
                                    "window.__KCRM__.origins.crmApi"),
            "https://api.example-crm.ru");
  // None of these writes throws: each script's last expression still yields the original value,
  // and window.__KCRM__ still resolves after being assigned null, so the writes are ignored
  // without error.
  EXPECT_EQ(evaluate(context.get(), "window.__KCRM__.platform = 'windows'; window.__KCRM__.platform"), "linux");

  // One invoke posts exactly one message, a JSON string whose key field is the bridge key and
  // whose cmd field is the command name. The probe afterwards splices the key into its own script,
  // so true would mean the key shows up in invoke's source text or in the bridge object's JSON.
  evaluate(context.get(), "window.__KCRM__.invoke('crm_api_request', { request: { path: '/me', method: 'GET' } })");
  EXPECT_EQ(evaluate(context.get(), "window.sent.length"), "1");
  EXPECT_EQ(evaluate(context.get(), "JSON.parse(window.sent[0]).key"), settings.bridge_key);
  EXPECT_EQ(evaluate(context.get(), "JSON.parse(window.sent[0]).cmd"), "crm_api_request");
  // The key is not readable from the page's own objects.
  EXPECT_EQ(evaluate(context.get(), "String(window.__KCRM__.invoke.toString().includes('" + settings.bridge_key +
                                        "') || JSON.stringify(window.__KCRM__).includes('" + settings.bridge_key +
                                        "'))"),
            "false");
}

}  // namespace
