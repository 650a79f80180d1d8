// The class ids of the two browser controls: the viewer creates them by these ids, and a new
// registry names the engine library of each below HKLM "Software\\Classes\\CLSID".
#pragma once

// The version-1 control (CWebBrowser).
inline constexpr const char* kWebBrowserClsid = "{EAB22AC3-30C1-11CF-A7EB-0000C05BAE0B}";
// The version-2 control (CWebBrowser2).
inline constexpr const char* kWebBrowser2Clsid = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
