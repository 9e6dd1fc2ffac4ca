#pragma once

namespace trovela {

// Starts the desktop's volume control: the first of pavucontrol and pwvucontrol found, else
// alsamixer in a terminal, else nothing. Programs start with argument lists, never a shell.
// False when no volume control was found or it could not start. UI thread.
bool StartMixerProgram();

}  // namespace trovela
