#include "ui/templates/Images.h"

#include <QString>

// Outside any namespace: the resource's initialiser is a global function.
static void loadImages() { Q_INIT_RESOURCE(codewriter); }

namespace ui {

namespace {

void ensureLoaded() {
    static const bool loaded = (loadImages(), true);
    (void)loaded;
}

}  // namespace

QIcon appIcon() {
    ensureLoaded();
    QIcon icon;
    icon.addFile(QStringLiteral(":/res/codewriter-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/res/codewriter-16.png"), QSize(16, 16));
    return icon;
}

QPixmap lampPicture(bool lit) {
    ensureLoaded();
    return QPixmap(lit ? QStringLiteral(":/res/lamp-lit.png") : QStringLiteral(":/res/lamp-unlit.png"));
}

}  // namespace ui
