// The calling thread's windows of the run time: which control or form a
// window handle belongs to, the form window class and the key hook, alive
// while the thread has forms.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/messages.h"

namespace forms {
class Control;
class Form;
}  // namespace forms

namespace forms::detail {

inline constexpr const char16_t* kFormClass = u"QuillonForm";

void MapControl(HWND hwnd, Control* control);
void UnmapControl(HWND hwnd);
Control* ControlOf(HWND hwnd);

void MapForm(HWND hwnd, Form* form);
void UnmapForm(HWND hwnd);
Form* FormOf(HWND hwnd);
// The class procedure of form windows.
LRESULT CALLBACK FormWindowProc(HWND hwnd, UINT message, WPARAM wp, LPARAM lp);
// The key hook goes in with the thread's first form and out with its last.
void AddFormClassUser();
void ReleaseFormClassUser();
bool FormClassRegistered();

// The window's text.
std::u16string WindowText(HWND hwnd);
// Text for logs and messages: units past ASCII as '?'.
std::string Ascii(std::u16string_view text);

}  // namespace forms::detail
