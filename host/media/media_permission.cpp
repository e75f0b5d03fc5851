/*
 * Decides which capture permissions the page gets, and turns on simulated devices for automated
 * runs.
 */
#include "media/media_permission.h"

#include <cstdlib>
#include <cstring>

namespace kavel::host {

gboolean onMainPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  bool allow = false;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // One request can cover several devices, so a microphone request that also asks for the camera
    // or the display is denied as a whole.
    allow = webkit_user_media_permission_is_for_audio_device(media) &&
            !webkit_user_media_permission_is_for_video_device(media) &&
            !webkit_user_media_permission_is_for_display_device(media);
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    allow = true;
  }
  if (allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  // TRUE marks the signal as handled, so WebKit's default handler does not answer the request
  // again.
  return TRUE;
}

void useMockCaptureDevicesIfAsked(WebKitSettings* settings, bool automation) {
  const char* mock = std::getenv("KAVEL_MOCK_CAPTURE");
  if (automation && mock && std::strcmp(mock, "1") == 0)
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

}  // namespace kavel::host
