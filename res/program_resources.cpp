// The program's resource table.
#include "program_resources.h"

const ResourceTable& ProgramResources() {
  static const ResourceTable table{FindProgramDialogTemplate, FindProgramIcon, LoadProgramString};
  return table;
}
