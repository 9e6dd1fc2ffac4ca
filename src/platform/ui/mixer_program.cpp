/*
 * Finds an installed volume control on the search path and launches it detached, so it outlives
 * this program.
 */
#include "platform/ui/mixer_program.h"

#include <QProcess>
#include <QStandardPaths>

namespace trovela {

bool StartMixerProgram() {
    for (const char* program : {"pavucontrol", "pwvucontrol"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) return QProcess::startDetached(path, {});
    }
    const QString mixer = QStandardPaths::findExecutable(QStringLiteral("alsamixer"));
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    // Both are needed, because alsamixer draws in a terminal; its full path follows -e as a
    // separate argument.
    if (!mixer.isEmpty() && !terminal.isEmpty())
        return QProcess::startDetached(terminal, {QStringLiteral("-e"), mixer});
    return false;
}

}  // namespace trovela
