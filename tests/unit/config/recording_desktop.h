// A desktop for the configuration tests: fixed screen rectangles and windows, every question
// recorded, installed for as long as it lives.
#pragma once

#include "../../support/screen_desktop.h"

class RecordingDesktop : public ScreenDesktop {
 public:
  RecordingDesktop() { SetDesktop(this); }
  ~RecordingDesktop() override { SetDesktop(nullptr); }
};
