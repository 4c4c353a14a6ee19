// The static control, for controls that draw themselves on a dialog's placeholder static or
// on one created in code; either way PreSubclassWindow runs once the object has its window.
#pragma once

#include <windows.h>

#include "framework/FwWnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(const wchar_t* text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF) {
        return CreateEx(0, L"STATIC", text, style, rect, parent, id);
    }
};
