#pragma once

namespace trovela {

// Starts the desktop's volume control: the first of pavucontrol and pwvucontrol found, else
// alsamixer in a terminal, else nothing. Programs start with argument lists, never a shell.
// UI thread.
void StartMixerProgram();

}  // namespace trovela
