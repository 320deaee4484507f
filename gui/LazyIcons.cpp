// The plugin is linked in and registered by hand, not loaded from a folder.
#define QT_STATICPLUGIN
#include "gui/LazyIcons.h"

#include <QIcon>
#include <QIconEngine>
#include <QIconEnginePlugin>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QtPlugin>

#include <optional>

namespace {

// Holds what was added until the first drawing asks for it; then an
// ordinary pixmap icon made of the decoded files answers everything.
class LazyPngIconEngine : public QIconEngine {
public:
    LazyPngIconEngine() = default;
    // Used by clone(): a copy taken before decoding keeps the parts and decodes them itself, while
    // a later copy shares the finished icon.
    LazyPngIconEngine(const LazyPngIconEngine&) = default;

    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Once real_ exists parts_ is no longer read, so later additions must go to the decoded
        // icon.
        if (real_) real_->addFile(fileName, size, mode, state);
        else parts_.append({fileName, QPixmap(), mode, state});
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        if (real_) real_->addPixmap(pixmap, mode, state);
        else parts_.append({QString(), pixmap, mode, state});
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        real().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return real().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` is in device pixels, whereas QIcon::pixmap expects device-independent ones and
        // multiplies by the ratio: 40x40 at scale 2 asks for 20x20 at 2.0.
        return real().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // One file: its header tells the size without decoding it.
        if (!real_ && parts_.size() == 1 && !parts_[0].file.isEmpty()) {
            const QSize file = fileSize();
            if (!file.isValid()) return {};
            // Shrinks but never enlarges: for a 20x20 request a 16x16 file stays 16x16, and a
            // 128x64 file gives 20x10.
            return file.width() <= size.width() && file.height() <= size.height()
                       ? file
                       : file.scaled(size, Qt::KeepAspectRatio);
        }
        return real().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return real().availableSizes(mode, state);
    }
    bool isNull() override {
        if (real_) return real_->isNull();
        // Looks only at headers and given pixmaps, so asking whether the icon is null does not
        // trigger decoding.
        for (const Part& p : parts_)
            if (p.file.isEmpty() ? !p.pixmap.isNull() : fileSize().isValid()) return false;
        return true;
    }
    QString key() const override { return QStringLiteral("LazyPngIconEngine"); }
    QIconEngine* clone() const override { return new LazyPngIconEngine(*this); }

private:
    struct Part {
        QString file;
        QPixmap pixmap;
        QIcon::Mode mode;
        QIcon::State state;
    };

    // The first file's size from its header.
    QSize fileSize() {
        // The flag is separate from header_ because an unreadable file leaves an invalid size;
        // testing the size alone would reopen that file on each call.
        if (!headerRead_) {
            headerRead_ = true;
            for (const Part& p : parts_)
                if (!p.file.isEmpty()) {
                    header_ = QImageReader(p.file).size();
                    break;
                }
        }
        return header_;
    }
    // Decodes on the first call and returns the same icon afterwards. Both drawing and size
    // queries that the header cannot answer come through here.
    QIcon& real() {
        if (!real_) {
            QIcon icon;
            for (const Part& p : parts_) {
                const QPixmap pixmap = p.file.isEmpty() ? p.pixmap : QPixmap(p.file);
                // Adding decoded pixmaps gives the icon Qt's ordinary pixmap engine; addFile on an
                // empty icon would look up the ".png" plugin and end in this class again. Files
                // that fail to decode are skipped, so the icon may stay null.
                if (!pixmap.isNull()) icon.addPixmap(pixmap, p.mode, p.state);
            }
            real_ = icon;
            parts_.clear();
        }
        return *real_;
    }

    QList<Part> parts_;
    std::optional<QIcon> real_;
    bool headerRead_ = false;
    QSize header_;
};

class LazyIconPlugin : public QIconEnginePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QIconEngineFactoryInterface_iid FILE "LazyIcons.json")
public:
    // The file name can be ignored, since QIcon passes it to the new engine through addFile right
    // after creation.
    QIconEngine* create(const QString&) override { return new LazyPngIconEngine; }
};

} // namespace

#include "LazyIcons.moc"

extern const QStaticPlugin qt_static_plugin_LazyIconPlugin();

void installLazyIcons() {
    // The initializer of a static local runs once, so repeated calls register the plugin a single
    // time.
    static const bool installed = [] {
        qRegisterStaticPluginFunction(qt_static_plugin_LazyIconPlugin());
        return true;
    }();
    (void)installed;
}

