// What every owner-drawn view shares: the DPI and its scaler, the double-buffered drawing
// context, the WM_ERASEBKGND handler that erases nothing and the fitted texts. They live in
// the framework, where the generic controls find them too.
#pragma once

#include "framework/FwDpi.h"
#include "framework/FwDraw.h"
