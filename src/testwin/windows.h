#pragma once
#include <QString>
#include <vector>

#include "testwin/description.h"

namespace rx {

// Every test window the bench knows, in dispatch order: each window's description, made once.
// A window is listed here once; the model codes in its description open it.
const std::vector<const WindowDescription*>& testWindows();

// The description of a window; every WindowId has one.
const WindowDescription& windowDescription(WindowId window);

// The window a model code opens (exact and case-sensitive), or null.
const WindowDescription* windowForModel(const QString& model);

// The form name of a window ("Diagnost24"): its object name and its name in the plans.
const char* formName(WindowId window);

} // namespace rx
