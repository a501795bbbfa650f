#include "platform/qt/screen-share-consent.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kivoro::platform::qt {

namespace {

constexpr int thumbnail_width = 240;

QWidget* screen_entry(QScreen* screen, int number, QWidget* parent)
{
    auto* entry = new QWidget(parent);
    auto* layout = new QHBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* thumbnail = new QLabel(entry);
    auto picture = screen->grabWindow(0);
    auto size = screen->size();
    auto caption = QStringLiteral("Tela %1 (%2 × %3)").arg(number).arg(size.width()).arg(size.height());
    if (!picture.isNull())
        thumbnail->setPixmap(picture.scaledToWidth(thumbnail_width, Qt::SmoothTransformation));
    else
        thumbnail->setFixedSize(thumbnail_width, thumbnail_width * size.height() / std::max(1, size.width()));
    thumbnail->setFrameShape(QFrame::Box);
    thumbnail->setAccessibleName(QStringLiteral("Miniatura da ") + caption.toLower());
    layout->addWidget(thumbnail);
    layout->addWidget(new QLabel(caption, entry), 1);
    return entry;
}

}

void ask_screen_share_consent(QWidget* parent, std::function<void(ShareAnswer)> answered)
{
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(QStringLiteral("Compartilhar a tela"));

    auto screens = QGuiApplication::screens();
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(screens.size() > 1
            ? QStringLiteral("Todos que estão na chamada vão ver tudo o que aparece nestas telas:")
            : QStringLiteral("Todos que estão na chamada vão ver tudo o que aparece nesta tela:"),
        dialog));
    for (int index = 0; index < screens.size(); ++index)
        layout->addWidget(screen_entry(screens[index], index + 1, dialog));

    auto* buttons = new QDialogButtonBox(dialog);
    auto* share = buttons->addButton(QStringLiteral("Compartilhar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    share->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [answered = std::move(answered)](int result) {
        answered(result == QDialog::Accepted ? ShareAnswer::Share : ShareAnswer::Cancel);
    });
    dialog->open();
    share->setFocus();
}

}
