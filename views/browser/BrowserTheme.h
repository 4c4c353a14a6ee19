// The snapshot browser's colours: one text and background pair per entry status, and the grey
// of the list's message rows ("Loading...", "too many to list", a failed compare).
#pragma once

#include <windows.h>

#include "framework/FwString.h"

struct StatusColors {
    COLORREF text;
    COLORREF background;
};

namespace BrowserTheme {

constexpr StatusColors kMessageRow = {RGB(140, 148, 158), RGB(255, 255, 255)};
// Any status not listed below, the ".." row among them.
constexpr StatusColors kOtherStatus = {RGB(33, 37, 41), RGB(255, 255, 255)};

// The pair for an entry's status (exact text).
inline StatusColors ForStatus(const CString& status) {
    struct Row {
        const wchar_t* status;
        StatusColors colors;
    };
    static const Row kRows[] = {
        {L"new", {RGB(24, 93, 65), RGB(231, 247, 239)}},
        {L"modified", {RGB(141, 82, 10), RGB(255, 243, 224)}},
        {L"deleted", {RGB(142, 32, 32), RGB(252, 233, 233)}},
        {L"unchanged", {RGB(93, 100, 110), RGB(247, 249, 252)}},
        {L"added since snapshot", {RGB(28, 79, 157), RGB(232, 240, 252)}},
        {L"modified since snapshot", {RGB(112, 74, 153), RGB(244, 236, 252)}},
        {L"deleted since snapshot", {RGB(142, 32, 32), RGB(252, 233, 233)}},
        {L"no longer tracked", {RGB(110, 110, 120), RGB(240, 240, 245)}},
    };
    for (const Row& row : kRows) {
        if (status == row.status) return row.colors;
    }
    return kOtherStatus;
}

}  // namespace BrowserTheme
