// The program's resources for the dialog runtime: dialog template 102, icon 128 and string 101.
// The viewer hands ProgramResources() to AfxSetResources before it makes its window.
#pragma once

#include "platform/dialog/resources.h"

const DialogTemplate* FindProgramDialogTemplate(UINT nID);
const IconResource* FindProgramIcon(UINT nID);
BOOL LoadProgramString(UINT nID, std::string& strOut);

const ResourceTable& ProgramResources();
