/*
 * Drives the sign-in window from any thread: the public methods hop to the GTK thread through
 * onMain and block until the work there is done. openOnMain destroys the previous window, builds a
 * web view with its own content manager, puts it in a hidden window and starts loading. Whichever
 * way the window goes, its "destroy" signal first clears window_ and then runs the caller's end
 * callback. Since window_ is only touched on the GTK thread, it needs no lock.
 */
#include "cas/cas_window_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>

#include "common/error.h"

namespace kavel::host {
namespace {

constexpr const char* kTitle = "Connexion Pronote";
constexpr int kWidth = 500;
constexpr int kHeight = 700;

class GtkCasWindowDriver : public CasWindowDriver,
                           public std::enable_shared_from_this<GtkCasWindowDriver> {
 public:
  explicit GtkCasWindowDriver(CasShellHooks hooks) : hooks_(std::move(hooks)) {}

  void open(const std::string& url, bool incognito, const std::string& initScript,
            std::function<void()> onEnded) override {
    // Capturing by reference is enough, as onMain does not return before the lambda has finished.
    onMain([&] { openOnMain(url, incognito, initScript, std::move(onEnded)); });
  }

  void show() override {
    onMain([&] {
      if (!window_) return;
      gtk_widget_show_all(window_);
      gtk_window_present(GTK_WINDOW(window_));
    });
  }

  void close() override {
    onMain([&] {
      // Destroying emits "destroy" synchronously, so window_ is null and the end callback has run
      // when this returns.
      if (window_) gtk_widget_destroy(window_);
    });
  }

 private:
  // Runs `fn` on the GTK thread and waits for it; its exception comes back to the caller.
  void onMain(const std::function<void()>& fn) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // `fn` is captured by reference and stays valid because get() below waits for it. The promise
    // is shared because std::function needs a copyable callable.
    hooks_.runOnMainThread([&fn, done] {
      try {
        fn();
        done->set_value();
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    finished.get();
  }

  static void onDestroy(GtkWidget* widget, gpointer data) {
    auto* self = static_cast<GtkCasWindowDriver*>(data);
    // Cleared only if it is still the current window; from then on show and close do nothing.
    if (self->window_ == widget) self->window_ = nullptr;
  }

  // Links and scripts that open a new window stay in this one.
  static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The target is loaded in the existing view, and the null returned below tells WebKit that no
    // new view was made.
    if (uri && *uri) webkit_web_view_load_uri(view, uri);
    return nullptr;
  }

  // Emitted when the page closes itself by script. Destroying the window takes the same path as
  // any other close, so the end callback runs here too.
  static void onViewClose(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
  }

  void openOnMain(const std::string& url, bool incognito, const std::string& initScript,
                  std::function<void()> onEnded) {
    // onDestroy resets window_ during this call, so if a step below throws, no pointer to the dead
    // window is left behind.
    if (window_) gtk_widget_destroy(window_);  // its guard was claimed by the caller

    WebKitWebContext* context = hooks_.context();
    if (!context) throw Error("CasWebViewError", "no web context for the sign-in window");
    WebKitUserContentManager* ucm = hooks_.newContentManager(kCasWindowLabel);
    if (!ucm) throw Error("CasWebViewError", "cannot create the sign-in window's content manager");
    if (!initScript.empty()) {
      // Top frame only: frames inside a portal page take no part in the sign-in.
      WebKitUserScript* script =
          webkit_user_script_new(initScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(ucm, script);
      // The content manager holds its own reference to the script.
      webkit_user_script_unref(script);
    }
    const gboolean automation = webkit_web_context_is_automation_allowed(context);
    // These properties can only be set at construction, hence g_object_new with all of them at
    // once. An ephemeral view keeps its website data out of persistent storage. The automation
    // flag follows the context's own setting.
    GObject* object = G_OBJECT(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, "is-ephemeral",
        incognito ? TRUE : FALSE, "is-controlled-by-automation", automation, nullptr));
    // The view has taken its own reference; this gives up the one obtained from the hook.
    g_object_unref(ucm);
    if (!object) throw Error("CasWebViewError", "cannot create the sign-in web view");
    WebKitWebView* view = WEBKIT_WEB_VIEW(object);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, hooks_.userAgent.c_str());
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
    // Without it WebKit blocks window.open calls made without a user gesture, and onCreate would
    // never see them.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), kTitle);
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    gtk_widget_set_name(window, kCasWindowLabel);
    // The container takes over the view's floating reference, so the view lives and dies with the
    // window.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));  // the window itself stays hidden until asked

    g_signal_connect(view, "create", G_CALLBACK(onCreate), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(onViewClose), window);
    // Connected before the end callback: handlers run in connection order, so window_ is already
    // cleared when the callback runs. `this` is passed as a plain pointer and has to outlive the
    // window.
    g_signal_connect(window, "destroy", G_CALLBACK(onDestroy), this);
    // Moved to the heap because the signal can fire long after this function returns. The
    // closure's destroy notifier deletes it when the handler is disconnected.
    auto* ended = new std::function<void()>(std::move(onEnded));
    g_signal_connect_data(
        window, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer p) { (*static_cast<std::function<void()>*>(p))(); }),
        ended, [](gpointer p, GClosure*) { delete static_cast<std::function<void()>*>(p); },
        GConnectFlags(0));
    window_ = window;
    webkit_web_view_load_uri(view, url.c_str());
  }

  CasShellHooks hooks_;
  GtkWidget* window_ = nullptr;  // GTK thread only
};

}  // namespace

std::shared_ptr<CasWindowDriver> makeGtkCasWindowDriver(CasShellHooks hooks) {
  return std::make_shared<GtkCasWindowDriver>(std::move(hooks));
}

}  // namespace kavel::host
