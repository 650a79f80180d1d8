// The program's resources for the dialog runtime: the viewer's dialog template, its icon and the
// About entry's string (res/resource_ids.h).
// The viewer hands ProgramResources() to AfxSetResources before it makes its window.
#pragma once

#include "platform/dialog/resources.h"

const DialogTemplate* FindProgramDialogTemplate(UINT nID);
const IconResource* FindProgramIcon(UINT nID);
BOOL LoadProgramString(UINT nID, std::string& strOut);

const ResourceTable& ProgramResources();
