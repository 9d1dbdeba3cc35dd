/*
 * Gives Qt the program's names and version and builds its window icon. DesktopId serves both the
 * desktop file and the themed icon, so a change affects the two together.
 */
#include "app/ProgramIdentity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#ifndef ZYN_VERSION
#define ZYN_VERSION "0"
#endif

namespace zyn {

const QString DesktopId = QStringLiteral("org.zyncomponents.ZynWebDAV");

void SetProgramIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("zynwebdav"));
    QCoreApplication::setApplicationName(QStringLiteral("zynwebdav-demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZYN_VERSION));
    QGuiApplication::setDesktopFileName(DesktopId);
}

void SetProgramIcon() {
    QIcon builtIn;
    // Each size has its own picture, 16 giving ":/icons/16.png", so Qt can choose a near one
    // instead of scaling.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(DesktopId, builtIn));
}

} // namespace zyn
