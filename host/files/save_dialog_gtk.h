#pragma once
// The desktop's save dialog (GtkFileChooserNative: the portal's dialog when there is one).
#include <functional>
#include <memory>

#include "files/save_attachment.h"

namespace kavel::host {

// `runOnMainThread` runs a function on the GTK thread; choose() may be called from any other
// thread and waits for the teacher's answer.
std::shared_ptr<SaveLocationChooser> makeGtkSaveChooser(
    std::function<void(std::function<void()>)> runOnMainThread);

}  // namespace kavel::host
