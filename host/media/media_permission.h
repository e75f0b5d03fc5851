#pragma once
// What the main window's page may use of the machine's capture devices: the microphone, for
// voice dictation, and the list of devices. Camera, screen sharing and every other permission
// (notifications, geolocation...) are refused. WebKitGTK refuses every request nobody answers,
// so without this the page could never record.

#include <webkit2/webkit2.h>

namespace kavel::host {

/** Answers the main view's "permission-request" signals (connect with the view as sender). */
gboolean onMainPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer);

/**
 * Under automation only: KAVEL_MOCK_CAPTURE=1 gives the view WebKit's simulated capture devices,
 * so that tests on a machine without a sound card can record.
 */
void useMockCaptureDevicesIfAsked(WebKitSettings* settings, bool automation);

}  // namespace kavel::host
