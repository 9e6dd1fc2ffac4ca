#include "platform/ui/mixer_program.h"

#include <QProcess>
#include <QStandardPaths>

namespace trovela {

void StartMixerProgram() {
    for (const char* program : {"pavucontrol", "pwvucontrol"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(program));
        if (!path.isEmpty()) {
            QProcess::startDetached(path, {});
            return;
        }
    }
    const QString mixer = QStandardPaths::findExecutable(QStringLiteral("alsamixer"));
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (!mixer.isEmpty() && !terminal.isEmpty())
        QProcess::startDetached(terminal, {QStringLiteral("-e"), mixer});
}

}  // namespace trovela
