// The boundary between the toolkit and the program's handlers.
//
// A handler runs from a GTK or engine callback: C code that cannot pass an exception on. As the
// class library's window procedure does, an exception that leaves a handler (a CException an
// operation of the control reported, or any other) is caught where the callback enters the
// program: it is logged with g_warning, the handler's effect is lost, and the viewer runs on.
#pragma once

#include <utility>

// Logs the exception being handled (call it inside a catch block), naming where it was caught.
void ReportHandlerError(const char* pszWhere) noexcept;

// How many exceptions this process has caught at the boundary so far.
unsigned long HandlerErrorCount() noexcept;

// Runs fn; an exception that leaves it is reported as above. True when fn returned normally.
template <class Fn>
bool CallHandler(const char* pszWhere, Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    ReportHandlerError(pszWhere);
    return false;
  }
}
