// The scripts the account window puts into its pages, run in JavaScriptCore
// over a stand-in window: the fetch repair and the "jsCallCpp" bridge.

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "net_ui/account_web_window.h"

namespace nxdesk::test {
namespace {

// A context whose global object stands for the page's window: fetch
// answers the address it was given, and the message channel keeps what was
// posted in "posted".
class Page {
 public:
  Page() : context_(jsc_context_new()) {
    Run("var window=this;window.top=this;var posted=[];"
        "window.fetch=function(u,o){return 'fetched '+u+(o?' '+o.method:'');};"
        "window.webkit={messageHandlers:{nxpdf:{postMessage:function(m){posted.push(m);}}}};");
  }
  ~Page() { g_object_unref(context_); }
  std::string Run(const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context_, code.c_str(), -1);
    JSCException* exception = jsc_context_get_exception(context_);
    std::string text;
    if (exception) {
      text = std::string("exception: ") + jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_);
    } else {
      char* s = jsc_value_to_string(value);
      text = s ? s : "";
      g_free(s);
    }
    g_object_unref(value);
    return text;
  }

 private:
  JSCContext* context_;
};

TEST(PageScriptsTest, FetchRepairSendsPlainHttpOfTheSiteToTheServiceOverHttps) {
  nxdesk::ServiceSettings settings;
  settings.host = "accounts.example.test";
  settings.port = 8443;
  settings.web_domain = "example.test";
  Page page;
  page.Run(pdf::account::FetchRepairScript(settings));
  struct Case {
    const char* call;
    const char* expected;
  } cases[] = {
      {"fetch('http://example.test/js/a.js')", "fetched https://accounts.example.test:8443/js/a.js"},
      {"fetch('http://accounts.example.test:8443/api?x=1',{method:'POST'})",
       "fetched https://accounts.example.test:8443/api?x=1 POST"},
      {"fetch('http://accounts.example.test/a.js')", "fetched http://accounts.example.test/a.js"},  // another port
      {"fetch('http://example.test.evil.test/a.js')", "fetched http://example.test.evil.test/a.js"},
      {"fetch('https://example.test/a.js')", "fetched https://example.test/a.js"},
      {"fetch('http://example.testx/a.js')", "fetched http://example.testx/a.js"},
  };
  for (const Case& c : cases) EXPECT_EQ(page.Run(c.call), c.expected) << c.call;
}

TEST(PageScriptsTest, BridgePostsTheCallWithItsSecretAndCannotBeReplaced) {
  Page page;
  page.Run(pdf::account::JsBridgeScript("nxpdf", "s3cr3t\"'"));
  EXPECT_EQ(page.Run("String(jsCallCpp('{\"event\":\"gettoken\"}'))"), "undefined");
  EXPECT_EQ(page.Run("jsCallCpp(); jsCallCpp(1, 2); posted.length"), "3");
  EXPECT_EQ(page.Run("posted[0]"), R"({"k":"s3cr3t\"'","n":1,"a":"{\"event\":\"gettoken\"}","t":true})");
  EXPECT_EQ(page.Run("posted[1]"), R"({"k":"s3cr3t\"'","n":0,"a":null,"t":true})");
  EXPECT_EQ(page.Run("posted[2]"), R"({"k":"s3cr3t\"'","n":2,"a":"1","t":true})");
  // The page can neither swap the function nor read the secret from it.
  page.Run("try { jsCallCpp = function(){}; } catch (e) {} try { delete window.jsCallCpp; } catch (e) {}");
  EXPECT_EQ(page.Run("jsCallCpp('x'); posted.length"), "4");
  EXPECT_EQ(page.Run("String(jsCallCpp).indexOf('s3cr3t')"), "-1");
  // A frame of its own (window !== top) says so.
  Page frame;
  frame.Run("window.top={}");
  frame.Run(pdf::account::JsBridgeScript("nxpdf", "k"));
  frame.Run("jsCallCpp('m')");
  EXPECT_EQ(frame.Run("posted[0]"), R"({"k":"k","n":1,"a":"m","t":false})");
}

}  // namespace
}  // namespace nxdesk::test
