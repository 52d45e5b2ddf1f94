/*
 * Supplies the editor's pictures, font and read-only accessibility texts. A picture's embedded
 * data is looked up in a shared table, so pictures made from the same data share one source and
 * its resized copies. Drawing works out the size in device pixels, gets a copy of exactly that
 * size from copyAt, and places it on the device's pixel grid. The centred variants only compute a
 * rectangle and pass it on to drawPicture.
 */
#include "EditorAssets.h"

#include "BinaryData.h"

#include <algorithm>
#include <map>

namespace editorassets
{
namespace
{
// Copies kept per picture: a picture is drawn at one or two sizes at a time (a scale change
// brings new ones), so the least recently used beyond these goes.
constexpr size_t copiesKept = 3;

// The sources of the pictures in use, by their embedded data; each lives while an editor holds it.
std::map<const void*, std::weak_ptr<Picture::Source>>& sources()
{
    // The table holds weak pointers, so it keeps no picture alive by itself. It has no lock:
    // pictures have to be made on one thread.
    static std::map<const void*, std::weak_ptr<Picture::Source>> all;
    return all;
}

// The picture halved in each direction by averaging 2 x 2 pixels (premultiplied ARGB).
juce::Image halved(const juce::Image& image)
{
    const auto in = image.convertedToFormat(juce::Image::ARGB);
    // An odd last row or column is dropped: 5 pixels become 2, and the fifth is not read. A side
    // of 1 stays 1.
    juce::Image out(juce::Image::ARGB, juce::jmax(1, in.getWidth() / 2), juce::jmax(1, in.getHeight() / 2),
                    false);
    const juce::Image::BitmapData from(in, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to(out, juce::Image::BitmapData::writeOnly);
    const int lastX = in.getWidth() - 1, lastY = in.getHeight() - 1;
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            // The limit matters for a side of 1 pixel, where the neighbour would lie outside the
            // picture; the same pixel is then counted twice.
            const int right = juce::jmin(2 * x + 1, lastX), below = juce::jmin(2 * y + 1, lastY);
            const juce::uint8* const corners[] = {from.getPixelPointer(2 * x, 2 * y),
                                                  from.getPixelPointer(right, 2 * y),
                                                  from.getPixelPointer(2 * x, below),
                                                  from.getPixelPointer(right, below)};
            auto* target = to.getPixelPointer(x, y);
            // The four channels can be averaged alike because the colours are premultiplied: a
            // transparent pixel adds no colour of its own, so edges get no fringe.
            for (int channel = 0; channel < 4; ++channel)
            {
                int sum = 2; // rounds to nearest
                for (int corner = 0; corner < 4; ++corner)
                    sum += corners[corner][channel];
                target[channel] = static_cast<juce::uint8>(sum / 4);
            }
        }
    return out;
}

juce::Image resampled(juce::Image image, int width, int height)
{
    // Halving first lets every source pixel count in a strong reduction. From 1000 x 800 to 200 x
    // 160 it goes through 500 x 400 to 250 x 200, and the rescaling below does the rest. Both
    // sides must be at least double, so neither falls under its target. The target has to be
    // positive, which copyAt checks: at 0 x 0 the loop would not end.
    while (image.getWidth() >= 2 * width && image.getHeight() >= 2 * height)
        image = halved(image);
    if (image.getWidth() != width || image.getHeight() != height)
        image = image.rescaled(width, height, juce::Graphics::highResamplingQuality);
    return image;
}
} // namespace

Picture::Picture(const void* data, int size)
{
    auto& known = sources();
    // An entry whose last picture has gone fails to lock and is filled anew below.
    if (auto held = known[data].lock())
    {
        source = held;
        return;
    }
    source = std::make_shared<Source>();
    source->data = data;
    source->size = size;
    // Only the size is read here (from a PNG's header); the pixels are decoded when a copy is
    // first made.
    const auto* bytes = static_cast<const juce::uint8*>(data);
    static constexpr juce::uint8 signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The 24 bytes are the signature (8), the first chunk's length and type (4 + 4), and the width
    // and height (4 + 4), hence the offsets 16 and 20. PNG stores them big-endian.
    if (data != nullptr && size >= 24 && std::equal(std::begin(signature), std::end(signature), bytes))
    {
        source->width = static_cast<int>(juce::ByteOrder::bigEndianInt(bytes + 16));
        source->height = static_cast<int>(juce::ByteOrder::bigEndianInt(bytes + 20));
    }
    else if (data != nullptr && size > 0)
    {
        const auto decoded = juce::ImageFileFormat::loadFrom(data, static_cast<size_t>(size));
        source->width = decoded.getWidth();
        source->height = decoded.getHeight();
    }
    // A header width of 2^31 or more turns negative in the int and is caught here too. Sides above
    // 16384 count as no picture, and both are zeroed together so that no half-set size remains.
    if (source->width <= 0 || source->height <= 0 || source->width > 1 << 14 || source->height > 1 << 14)
        source->width = source->height = 0;
    known[data] = source;
}

juce::Image Picture::copyAt(int width, int height) const
{
    if (!isValid() || width <= 0 || height <= 0)
        return {};
    auto& copies = source->copies;
    for (auto copy = copies.begin(); copy != copies.end(); ++copy)
        if (copy->getWidth() == width && copy->getHeight() == height)
        {
            // Moves the copy found to the front and the ones before it back by one: A, B, C with a
            // hit on C becomes C, A, B. The order is thus by last use, which the trimming below
            // relies on.
            std::rotate(copies.begin(), copy, copy + 1);
            return copies.front();
        }
    // Resampled from the full-resolution picture, decoded again (it is not kept: the largest
    // are 20 MB and more).
    const auto full = juce::ImageFileFormat::loadFrom(source->data, static_cast<size_t>(source->size));
    if (!full.isValid())
        return {};
    // The new copy goes to the front, so cutting the list to its limit drops the one unused for
    // longest. A juce::Image shares its pixels by reference count: a caller's image outlives the
    // trimming, but drawing into it would change the kept copy.
    copies.insert(copies.begin(), resampled(full.convertedToFormat(juce::Image::ARGB), width, height));
    if (copies.size() > copiesKept)
        copies.resize(copiesKept);
    return copies.front();
}

void drawPicture(juce::Graphics& g, const Picture& picture, int x, int y, int w, int h)
{
    if (!picture.isValid() || w <= 0 || h <= 0)
        return;
    // The device pixels the picture covers: scaled to cover the rectangle, at the context's scale.
    const double device = static_cast<double>(g.getInternalContext().getPhysicalPixelScaleFactor());
    // The larger ratio fills the rectangle and lets the other direction overhang. A picture
    // authored at 400 x 200, drawn into 100 x 100 at a device scale of 2, has ratios 0.25 and 0.5,
    // so cover is 0.5 * 2 = 1 and the copy is 400 x 200.
    const double cover = std::max(static_cast<double>(w) / picture.authoredWidth(),
                                  static_cast<double>(h) / picture.authoredHeight()) *
                         device;
    const auto copy = picture.copyAt(juce::jmax(1, juce::roundToInt(picture.authoredWidth() * cover)),
                                     juce::jmax(1, juce::roundToInt(picture.authoredHeight() * cover)));
    if (!copy.isValid())
        return;
    // One copy pixel to one device pixel, centred on the rectangle at a whole device pixel: the
    // renderer then copies the pixels instead of interpolating them.
    const double width = copy.getWidth() / device, height = copy.getHeight() / device;
    // In that example the copy is 200 wide in the context's units, so left is x - 50. Rounding
    // happens in device pixels and is then divided back, as a whole unit of the context need not
    // be a whole pixel.
    const double left = std::round((x + (w - width) / 2.0) * device) / device;
    const double top = std::round((y + (h - height) / 2.0) * device) / device;
    const juce::Graphics::ScopedSaveState state(g);
    // Cuts off the overhang; the saved state lifts the clip again on return.
    g.reduceClipRegion(x, y, w, h);
    g.drawImageTransformed(copy, juce::AffineTransform::scale(static_cast<float>(1.0 / device))
                                     .translated(static_cast<float>(left), static_cast<float>(top)));
}

juce::Point<int> drawnSize(const Picture& picture, float scale) noexcept
{
    return {scaled(static_cast<float>(picture.drawnWidth()), scale),
            scaled(static_cast<float>(picture.drawnHeight()), scale)};
}

void drawCentred(juce::Graphics& g, const Picture& picture, const juce::Component& within, float scale)
{
    const auto size = drawnSize(picture, scale);
    // Both halves are taken in whole pixels: a picture 33 wide in a component 100 wide starts at
    // 50 - 16 = 34.
    drawPicture(g, picture, within.getWidth() / 2 - size.x / 2, within.getHeight() / 2 - size.y / 2, size.x,
                size.y);
}

void drawCentredAt(juce::Graphics& g, const Picture& picture, float centreX, float centreY, float scale)
{
    const auto size = drawnSize(picture, scale);
    // The centre is given unscaled and multiplied here, while the size is scaled already. With a
    // centre of 50.5, a scale of 1.5 and a size of 21, the left edge is 75.75 - 10 = 65.75, cut to
    // 65.
    drawPicture(g, picture, static_cast<int>(centreX * scale - static_cast<float>(size.x / 2)),
                static_cast<int>(centreY * scale - static_cast<float>(size.y / 2)), size.x, size.y);
}

std::unique_ptr<juce::AccessibilityHandler> readOnlyTextHandler(juce::Component& component,
                                                                juce::AccessibilityRole role,
                                                                std::function<juce::String()> text)
{
    // The text is fetched anew on each read, so it follows the component without being told of
    // changes. Whatever the function captures has to live as long as the handler.
    struct ReadOnlyText : juce::AccessibilityTextValueInterface
    {
        explicit ReadOnlyText(std::function<juce::String()> t) : read(std::move(t)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return read(); }
        void setValueAsString(const juce::String&) override {}
        std::function<juce::String()> read;
    };
    return std::make_unique<juce::AccessibilityHandler>(
        component, role, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<ReadOnlyText>(std::move(text))});
}

juce::Typeface::Ptr typeface()
{
    // Created on the first call and kept, so the font data is parsed once and all fonts share the
    // typeface.
    static const juce::Typeface::Ptr embedded =
        juce::Typeface::createSystemTypefaceFor(BinaryData::DejaVuSans_ttf, BinaryData::DejaVuSans_ttfSize);
    return embedded;
}

juce::Font font(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font(juce::FontOptions(typeface()).withHeight(height));
#else
    return juce::Font(typeface()).withHeight(height);
#endif
}
} // namespace editorassets

juce::Typeface::Ptr EmbeddedFontLaF::getTypefaceForFont(const juce::Font&)
{
    // The requested font is ignored, so text drawn under this look and feel uses the embedded
    // typeface whatever is installed on the system.
    return editorassets::typeface();
}

PictureToggleBtn::PictureToggleBtn(editorassets::Picture on, editorassets::Picture off)
    : onImage(std::move(on)), offImage(std::move(off))
{
}

void PictureToggleBtn::paintButton(juce::Graphics& g, bool, bool)
{
    // Only the toggle state picks the picture; hovering and pressing leave it as it is.
    editorassets::drawCentred(g, getToggleState() ? onImage : offImage, *this, scale);
}
