// The hidden G-code editor of the headless service module where the application has windows: the editor control of
// the tools windows, without a parent and never shown. It holds the current program's text for the compile pipeline
// and the remote API's program commands.
#pragma once

#include "vxIGCodeEditor.h"

#include <memory>

// The editor control; nullptr when the application object cannot hold windows (the module then keeps the plain-text
// editor). Main thread only.
std::unique_ptr<IGCodeEditor> CreateServiceGCodeEditor();
