/*
 * Implements IClipboard on the Qt application clipboard. Each setter builds a fresh QMimeData
 * holding the plain text alongside the richer form and replaces the clipboard contents with it.
 * Each getter reads the current QMimeData and returns an empty string when the format is absent.
 */
#include "platform/ui/qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/ui/qt_text.h"

namespace lumora::ui {

namespace {

// Can be null, so every reader below checks it before use.
const QMimeData* Data() { return QGuiApplication::clipboard()->mimeData(); }

QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void QtClipboard::setText(const std::string& text) {
  // setMimeData hands ownership of the object to the clipboard.
  auto* data = new QMimeData;
  data->setText(ToQ(text));
  QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setRtf(const std::string& rtf, const std::string& plain) {
  auto* data = new QMimeData;
  data->setText(ToQ(plain));
  data->setData("text/rtf", Bytes(rtf));
  // Written under both RTF types so readers that recognise either one find it.
  data->setData("application/rtf", Bytes(rtf));
  QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setHtml(const std::string& html, const std::string& plain) {
  auto* data = new QMimeData;
  data->setText(ToQ(plain));
  data->setHtml(ToQ(html));
  QGuiApplication::clipboard()->setMimeData(data);
}

void QtClipboard::setImage(const std::string& png) {
  QImage image;
  // The PNG bytes are decoded here, so the clipboard holds an image object rather than the PNG
  // bytes.
  image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()));
  auto* data = new QMimeData;
  data->setImageData(image);
  QGuiApplication::clipboard()->setMimeData(data);
}

std::string QtClipboard::text() const {
  const QMimeData* data = Data();
  return data && data->hasText() ? FromQ(data->text()) : std::string();
}

std::string QtClipboard::rtf() const {
  const QMimeData* data = Data();
  if (!data) return {};
  // text/rtf is taken first when both types are present; the bytes are returned unchanged.
  for (const char* type : {"text/rtf", "application/rtf"})
    if (data->hasFormat(type)) return data->data(type).toStdString();
  return {};
}

std::string QtClipboard::html() const {
  const QMimeData* data = Data();
  return data && data->hasHtml() ? FromQ(data->html()) : std::string();
}

std::string QtClipboard::image() const {
  const QMimeData* data = Data();
  if (!data || !data->hasImage()) return {};
  // Whatever form the image arrived in, it is re-encoded as PNG through an in-memory buffer.
  const QImage image = qvariant_cast<QImage>(data->imageData());
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png.toStdString();
}

bool QtClipboard::hasFormat(TClipFormat format) const {
  const QMimeData* data = Data();
  if (!data) return false;
  switch (format) {
    case TClipFormat::cfText:
      return data->hasText();
    case TClipFormat::cfRtf:
      return data->hasFormat("text/rtf") || data->hasFormat("application/rtf");
    case TClipFormat::cfHtml:
      return data->hasHtml();
    case TClipFormat::cfImage:
      return data->hasImage();
  }
  // Reached only for a format value outside the four enumerators.
  return false;
}

}  // namespace lumora::ui
