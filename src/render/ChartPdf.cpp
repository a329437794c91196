#include "ChartPdf.h"

// qpdf's old PointerHolder is not used here.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ChartPdf
{

namespace
{

// One compressed page picture: RGB rows, each led by the PNG "up" filter byte, deflated.
struct EncodedPage
{
    int width = 0, height = 0;
    std::shared_ptr<Buffer> data;   // null for a blank page
};

// Pixels are composited over white (the page pictures are opaque; anything else prints on paper).
template <typename Pixel>
void rowToRgb (const juce::uint8* source, int width, int stride, juce::uint8* rgb)
{
    for (int x = 0; x < width; ++x, source += stride)
    {
        const auto* p = reinterpret_cast<const Pixel*> (source);
        const int clear = 255 - p->getAlpha();
        rgb[3 * x + 0] = (juce::uint8) juce::jmin (255, p->getRed() + clear);
        rgb[3 * x + 1] = (juce::uint8) juce::jmin (255, p->getGreen() + clear);
        rgb[3 * x + 2] = (juce::uint8) juce::jmin (255, p->getBlue() + clear);
    }
}

EncodedPage encode (juce::Image picture)
{
    EncodedPage page;

    if (! picture.isValid())
        return page;

    if (picture.getFormat() != juce::Image::ARGB && picture.getFormat() != juce::Image::RGB)
        picture = picture.convertedToFormat (juce::Image::ARGB);

    const int w = picture.getWidth(), h = picture.getHeight();
    const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
    const bool argb = picture.getFormat() == juce::Image::ARGB;

    std::vector<juce::uint8> previous ((size_t) w * 3, 0), current ((size_t) w * 3), filtered ((size_t) w * 3 + 1);
    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream deflate (compressed, 1);
        filtered[0] = 2;   // PNG "up": each byte less the byte above it

        for (int y = 0; y < h; ++y)
        {
            if (argb)
                rowToRgb<juce::PixelARGB> (pixels.getLinePointer (y), w, pixels.pixelStride, current.data());
            else
                rowToRgb<juce::PixelRGB> (pixels.getLinePointer (y), w, pixels.pixelStride, current.data());

            for (size_t i = 0; i < current.size(); ++i)
                filtered[i + 1] = (juce::uint8) (current[i] - previous[i]);

            deflate.write (filtered.data(), filtered.size());
            std::swap (previous, current);
        }

        deflate.flush();
    }

    page.width = w;
    page.height = h;
    page.data = std::make_shared<Buffer> (compressed.getDataSize());
    std::memcpy (page.data->getBuffer(), compressed.getData(), compressed.getDataSize());
    return page;
}

// The writer's output: every write checked, the file synced when finished.
class FilePipeline : public Pipeline
{
public:
    explicit FilePipeline (juce::FileOutputStream& stream) : Pipeline ("chart pdf", nullptr), out (stream) {}

    void write (unsigned char const* data, size_t len) override
    {
        if (! out.write (data, len))
            failed = true;
    }

    void finish() override
    {
        out.flush();
        failed = failed || out.getStatus().failed();
    }

    bool failed = false;

private:
    juce::FileOutputStream& out;
};

std::string number (float value)
{
    return juce::String (value, 3).toStdString();
}

QPDFObjectHandle pageObject (QPDF& pdf, const EncodedPage& encoded, float width, float height)
{
    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey ("/Type", QPDFObjectHandle::newName ("/Page"));
    page.replaceKey ("/MediaBox", QPDFObjectHandle::newArray (QPDFObjectHandle::Rectangle (0.0, 0.0, width, height)));

    auto resources = QPDFObjectHandle::newDictionary();
    std::string content;

    if (encoded.data != nullptr)
    {
        auto image = pdf.newStream();
        auto dict = image.getDict();
        dict.replaceKey ("/Type", QPDFObjectHandle::newName ("/XObject"));
        dict.replaceKey ("/Subtype", QPDFObjectHandle::newName ("/Image"));
        dict.replaceKey ("/Width", QPDFObjectHandle::newInteger (encoded.width));
        dict.replaceKey ("/Height", QPDFObjectHandle::newInteger (encoded.height));
        dict.replaceKey ("/ColorSpace", QPDFObjectHandle::newName ("/DeviceRGB"));
        dict.replaceKey ("/BitsPerComponent", QPDFObjectHandle::newInteger (8));
        dict.replaceKey ("/Interpolate", QPDFObjectHandle::newBool (true));

        auto parms = QPDFObjectHandle::newDictionary();
        parms.replaceKey ("/Predictor", QPDFObjectHandle::newInteger (15));
        parms.replaceKey ("/Colors", QPDFObjectHandle::newInteger (3));
        parms.replaceKey ("/BitsPerComponent", QPDFObjectHandle::newInteger (8));
        parms.replaceKey ("/Columns", QPDFObjectHandle::newInteger (encoded.width));
        image.replaceStreamData (encoded.data, QPDFObjectHandle::newName ("/FlateDecode"), parms);

        auto xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey ("/Im0", image);
        resources.replaceKey ("/XObject", xobjects);
        content = "q " + number (width) + " 0 0 " + number (height) + " 0 0 cm /Im0 Do Q\n";
    }

    page.replaceKey ("/Resources", resources);
    page.replaceKey ("/Contents", pdf.newStream (content));
    return pdf.makeIndirectObject (page);
}

} // namespace

struct Writer::Impl
{
    juce::File target, part;
    float width = 612.0f, height = 792.0f;
    juce::String title;
    bool started = false;

    std::vector<EncodedPage> pages;
    std::deque<std::pair<size_t, juce::Image>> queue;
    size_t unfinished = 0;   // pages added and not yet encoded
    size_t maxUnfinished = 1;
    bool stopping = false;
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> workers;

    void work()
    {
        for (;;)
        {
            std::pair<size_t, juce::Image> job;

            {
                std::unique_lock<std::mutex> l (lock);
                wake.wait (l, [this] { return stopping || ! queue.empty(); });

                if (queue.empty())
                    return;

                job = std::move (queue.front());
                queue.pop_front();
            }

            auto encoded = encode (std::move (job.second));

            {
                const std::lock_guard<std::mutex> l (lock);
                pages[job.first] = std::move (encoded);
                --unfinished;
            }

            done.notify_all();
        }
    }

    void stopWorkers()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            stopping = true;
        }

        wake.notify_all();

        for (auto& t : workers)
            t.join();

        workers.clear();
    }

    bool writeDocument()
    {
        try
        {
            QPDF pdf;
            pdf.emptyPDF();

            for (const auto& page : pages)
                pdf.addPage (pageObject (pdf, page, width, height), false);

            auto info = QPDFObjectHandle::newDictionary();

            if (title.isNotEmpty())
                info.replaceKey ("/Title", QPDFObjectHandle::newUnicodeString (title.toStdString()));

            info.replaceKey ("/Creator", QPDFObjectHandle::newUnicodeString ("OSTREL QUORBEL"));
            pdf.getTrailer().replaceKey ("/Info", pdf.makeIndirectObject (info));

            if (part.exists() && ! part.deleteFile())
                return false;

            bool ok = false;

            {
                juce::FileOutputStream out (part);

                if (! out.openedOk())
                    return false;

                FilePipeline pipe (out);
                QPDFWriter writer (pdf);
                writer.setOutputPipeline (&pipe);
                writer.setDecodeLevel (qpdf_dl_none);   // the pictures are compressed already
                writer.write();
                ok = ! pipe.failed && out.getStatus().wasOk();
            }

            ok = ok && part.getSize() > 0 && std::rename (part.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;

            if (! ok)
                part.deleteFile();

            return ok;
        }
        catch (const std::exception&)
        {
            part.deleteFile();
            return false;
        }
    }
};

Writer::Writer() : impl (std::make_unique<Impl>()) {}

Writer::~Writer()
{
    {
        const std::lock_guard<std::mutex> l (impl->lock);
        impl->queue.clear();
    }

    impl->stopWorkers();
}

bool Writer::begin (const juce::File& file, float widthPoints, float heightPoints, const juce::String& title)
{
    impl->stopWorkers();
    impl->started = false;

    if (file.getFullPathName().isEmpty() || file.isDirectory() || ! file.getParentDirectory().createDirectory().wasOk())
        return false;

    impl->target = file;
    impl->part = file.getSiblingFile (file.getFileName() + ".part");
    impl->width = widthPoints;
    impl->height = heightPoints;
    impl->title = title;
    impl->pages.clear();
    impl->queue.clear();
    impl->unfinished = 0;
    impl->stopping = false;

    // Four workers keep up with the drawing; more would only hold more pictures in memory.
    const int threads = juce::jlimit (1, 4, juce::SystemStats::getNumCpus());
    impl->maxUnfinished = (size_t) threads + 1;

    for (int i = 0; i < threads; ++i)
        impl->workers.emplace_back ([this] { impl->work(); });

    impl->started = true;
    return true;
}

void Writer::addPage (const juce::Image& picture)
{
    if (! impl->started)
        return;

    {
        std::unique_lock<std::mutex> l (impl->lock);
        impl->done.wait (l, [this] { return impl->unfinished < impl->maxUnfinished; });
        impl->pages.emplace_back();
        impl->queue.emplace_back (impl->pages.size() - 1, picture);
        ++impl->unfinished;
    }

    impl->wake.notify_one();
}

bool Writer::finish()
{
    if (! impl->started)
        return false;

    impl->stopWorkers();
    impl->started = false;

    if (impl->pages.empty())
        return false;

    const bool ok = impl->writeDocument();
    impl->pages.clear();
    return ok;
}

bool write (const juce::Array<juce::Image>& pictures, const juce::File& file, float widthPoints, float heightPoints,
            const juce::String& title)
{
    if (pictures.isEmpty())
        return false;

    Writer writer;

    if (! writer.begin (file, widthPoints, heightPoints, title))
        return false;

    for (const auto& picture : pictures)
        writer.addPage (picture);

    return writer.finish();
}

} // namespace ChartPdf
