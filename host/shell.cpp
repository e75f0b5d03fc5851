#include "shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/first_paint.h"
#include "bridge/bridge_script.h"
#include "bridge/dispatcher.h"
#include "common/diagnostics.h"
#include "media/media_permission.h"
#include "page/assets.h"
#include "page_config.h"

namespace kavel::host {
namespace {

// Everything below is touched on the GTK thread only, except where noted.
struct Shell {
  const AppConfig* config = nullptr;
  std::unique_ptr<Dispatcher> dispatcher;
  WebKitWebContext* context = nullptr;
  GtkWidget* mainWindow = nullptr;
  WebKitWebView* mainView = nullptr;
};
Shell* gShell = nullptr;

}  // namespace

namespace {
void onMainThread(std::function<void()> fn) { runOnMainThread(std::move(fn)); }

// Calls `body` as an async function in the main window's page with text arguments.
void callInMainPage(const char* body,
                    std::initializer_list<std::pair<const char*, std::string>> args) {
  if (!gShell || !gShell->mainView) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (auto& [name, value] : args)
    g_variant_builder_add(&builder, "{sv}", name, g_variant_new_string(value.c_str()));
  webkit_web_view_call_async_javascript_function(gShell->mainView, body, -1,
                                                 g_variant_builder_end(&builder), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

// ---- asset scheme -------------------------------------------------------------------------

void serveScheme(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  page::ServedAsset served;
  try {
    served =
        page::serveAsset(*gShell->config->assets, gShell->config->deployment, path ? path : "/");
  } catch (const std::exception& e) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, e.what());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* body = new std::string(std::move(served.body));
  const gsize length = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), length, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served.contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy",
                              served.contentSecurityPolicy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---- command bridge -------------------------------------------------------------------------

struct WindowBridge {
  std::string label;
  std::string key;  // known to the bridge script of the window's top frame only
};

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer userData) {
  const auto* window = static_cast<WindowBridge*>(userData);
  std::string message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = text ? text : "";
    g_free(text);
  }
  JSCContext* context = jsc_value_get_context(value);
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  gShell->dispatcher->dispatch(
      window->label, message,
      [context, reply](bool ok, std::string json) {
        onMainThread([context, reply, ok, json = std::move(json)] {
          if (ok) {
            JSCValue* result = jsc_value_new_string(context, json.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
          } else {
            webkit_script_message_reply_return_error_message(reply, json.c_str());
          }
          webkit_script_message_reply_unref(reply);
          g_object_unref(context);
        });
      },
      &window->key);
  return TRUE;
}

}  // namespace

// A content manager of its own per window: the message signal does not say which view sent
// a message, so the window's label travels as the handler's user data.
WebKitUserContentManager* newBridgedContentManager(const std::string& label) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  auto* window = new WindowBridge{label, page::newNonce()};
  g_object_set_data_full(G_OBJECT(ucm), "kavel-window", window,
                         [](gpointer p) { delete static_cast<WindowBridge*>(p); });
  g_signal_connect(ucm, "script-message-with-reply-received::kavel", G_CALLBACK(onScriptMessage),
                   window);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "kavel", nullptr);
  // Top frame only: a frame inside the page (an ENT's banner, a srcdoc frame) gets no bridge.
  std::string source = kBridgeScript;
  const std::string placeholder = kBridgeKeyPlaceholder;
  source.replace(source.find(placeholder), placeholder.size(), window->key);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  return ucm;
}

WebKitWebContext* shellWebContext() { return gShell ? gShell->context : nullptr; }

namespace {

// ---- windows ---------------------------------------------------------------------------------

WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer) {
  return gShell && gShell->mainView ? gShell->mainView : nullptr;
}

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), nullptr);
}

WebKitWebContext* newContext(bool automation) {
  gchar* data = g_build_filename(g_get_user_data_dir(), kIdentifier, "webview", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), kIdentifier, "webview", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager, nullptr));
  g_object_unref(manager);
  // No HTTP cache, on disk or in memory: the pages are either embedded (served from memory) or
  // the ENT sign-in's, which carry the teacher's login and one-time credentials and must not be
  // written in clear.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, serveScheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), nullptr);
  }
  return context;
}

void onViewClose(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

// Closing the window first asks the page ("beforeunload"): a screen with unsaved edits then
// gets the teacher's answer below, and the view's "close" signal ends the window. A page that
// no longer answers is not allowed to keep the window open.
gboolean onMainWindowDelete(GtkWidget*, GdkEvent*, gpointer view) {
  auto* webView = WEBKIT_WEB_VIEW(view);
  if (!webkit_web_view_get_is_web_process_responsive(webView)) return FALSE;
  webkit_web_view_try_close(webView);
  return TRUE;
}

// The page's "leave with unsaved edits?" question, in French.
gboolean onMainScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    return FALSE;  // the default dialogs for the others
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* question = gtk_message_dialog_new(
      GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
      GTK_BUTTONS_NONE, "Des modifications ne sont pas enregistrées");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(question),
      "Si vous fermez maintenant, ce que vous avez saisi sera perdu.");
  gtk_dialog_add_buttons(GTK_DIALOG(question), "Continuer la saisie", GTK_RESPONSE_CANCEL,
                         "Fermer sans enregistrer", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
  const gint answer = gtk_dialog_run(GTK_DIALOG(question));
  gtk_widget_destroy(question);
  webkit_script_dialog_confirm_set_confirmed(dialog, answer == GTK_RESPONSE_ACCEPT);
  return TRUE;
}

bool startsWith(const char* s, const std::string& prefix) {
  return s && std::string_view(s).substr(0, prefix.size()) == prefix;
}

// The main window may call every command, so it only ever shows the application itself:
// any other address (a link in a message, a page redirect) is not loaded there; a link the
// user clicked opens in the desktop's browser instead.
gboolean onMainDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                            WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string& app = gShell->config->startUrl;
  // No "about:srcdoc": a frame made from inline markup would share the application's origin.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (startsWith(uri, app) || (uri && app == std::string(uri) + "/") ||
       startsWith(uri, "about:blank")))
    return FALSE;
  if (webkit_navigation_action_is_user_gesture(action) &&
      (startsWith(uri, "https://") || startsWith(uri, "http://") || startsWith(uri, "mailto:")))
    g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Start-up benchmark only: "first-paint" on standard output once the page shows its text, or
// an element matching KAVEL_BENCH_READY (a CSS selector) when it is set.
void reportFirstPaint(WebKitUserContentManager* ucm) {
  if (const char* ready = std::getenv("KAVEL_BENCH_READY"); ready && *ready) {
    const std::string source = "window.__kavelBenchReady = " + toJsonText(Json(ready)) + ";";
    WebKitUserScript* selector =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, selector);
    webkit_user_script_unref(selector);
  }
  g_signal_connect(ucm, "script-message-received::kavelBench",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
                     std::fputs("first-paint\n", stdout);
                     std::fflush(stdout);
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(ucm, kFirstPaintHandler);
  WebKitUserScript* script =
      webkit_user_script_new(kFirstPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
}

// The start-up benchmark may open the application on one of its own routes
// (KAVEL_BENCH_START=/timetable): the entry page serves every route. Normal runs open the entry.
std::string benchStartUrl(const std::string& startUrl) {
  const char* route =
      std::getenv("KAVEL_BENCH_FIRST_PAINT") ? std::getenv("KAVEL_BENCH_START") : nullptr;
  if (!route || route[0] != '/' || route[1] == '/') return startUrl;
  return startUrl + (route + 1);
}

void openMainWindow(const AppConfig& config, bool automation) {
  const WindowConfig& wc = config.mainWindow;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), wc.width, wc.height);
  GdkGeometry hints{};
  hints.min_width = wc.minWidth;
  hints.min_height = wc.minHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_name(window, wc.label.c_str());

  WebKitUserContentManager* ucm = newBridgedContentManager(wc.label);
  // The deployment values the core runs with, for the page, before its own scripts.
  WebKitUserScript* values = webkit_user_script_new(
      pageDeploymentScript(config.deployment).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, values);
  webkit_user_script_unref(values);
  if (std::getenv("KAVEL_BENCH_FIRST_PAINT")) reportFirstPaint(ucm);
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", gShell->context, "user-content-manager",
                   ucm, "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_user_agent(settings, wc.userAgent.c_str());
  // Under automation the page's console (diagnostic lines included) is also written to the
  // host's standard output, so that a test sees the lines logged before it could listen in the
  // page (start-up reconnection). Normal runs print nothing.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation ? TRUE : FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  useMockCaptureDevicesIfAsked(settings, automation);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(onViewClose), window);
  g_signal_connect(view, "decide-policy", G_CALLBACK(onMainDecidePolicy), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(onMainScriptDialog), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(onMainPermissionRequest), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(onMainWindowDelete), view);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     if (gShell) {
                       gShell->mainView = nullptr;
                       gShell->mainWindow = nullptr;
                     }
                     gtk_main_quit();
                   }),
                   nullptr);
  gShell->mainWindow = window;
  gShell->mainView = view;
  webkit_web_view_load_uri(view, benchStartUrl(config.startUrl).c_str());
  gtk_widget_show_all(window);
}

}  // namespace

void emitEvent(const std::string& event, const Json& payload) {
  std::string text = toJsonText(payload);
  onMainThread([event, text = std::move(text)] {
    callInMainPage("if (window.__KAVEL__) window.__KAVEL__.__emit(event, payload);",
                   {{"event", event}, {"payload", text}});
  });
}

int runShell(const AppConfig& config, const CommandTable& commands, TaskPool& pool,
             const ShellOptions& options) {
  Shell shell;
  shell.config = &config;
  shell.dispatcher = std::make_unique<Dispatcher>(commands, config.permissions, pool);
  gShell = &shell;
  shell.context = newContext(options.automation);

  // Native diagnostic lines go to the main page's console; the host itself prints nothing.
  setDiagnosticSink([](std::string_view line) {
    onMainThread([text = std::string(line)] {
      callInMainPage("console.log(line);", {{"line", text}});
    });
  });

  openMainWindow(config, options.automation);
  gtk_main();

  // From here on, commands still running (a slow request, a sign-in) finish on their workers
  // without a word: their replies, events and window operations are dropped, never run there.
  closeMainThread();
  setDiagnosticSink({});
  gShell = nullptr;
  g_object_unref(shell.context);
  return 0;
}

}  // namespace kavel::host
