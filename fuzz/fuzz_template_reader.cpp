// libFuzzer target: reads arbitrary bytes as a template file from a stick, as the template
// lists (the method) and both template readers (preview members and channel records) do.
// An input whose first byte is odd is taken as UTF-8 JSON text and stored as UTF-16 first, so
// that the fuzzer reaches the readers' handling of members as well as the decoding.
#include "WorkBound.h"

#include "templates/HandleOpenTemplate.h"
#include "templates/Template.h"
#include "templates/TemplateFileReader.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const workbound::Input work({"template_reader", 0, workbound::kMaxCpuSeconds});
    if (size == 0 || size > size_t(managers::TemplateFileReader::kMaxFileBytes))
        return 0; // larger files are refused before they are read
    static int argc = 1;
    static char name[] = "fuzz_template_reader";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    QByteArray bytes(reinterpret_cast<const char *>(data + 1), int(size - 1));
    if (data[0] & 1) {
        const QString text = QString::fromUtf8(bytes);
        bytes = QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    }
    const QJsonObject json = managers::TemplateFileReader::decode(bytes);
    const int code = managers::Template::methodCode(json);
    if (code < 0 || code > 2)
        abort();

    managers::HandleOpenTemplate opener;
    for (auto reader : {managers::HandleOpenTemplate::Reader::Opened, managers::HandleOpenTemplate::Reader::Default}) {
        opener.readTemplateObject(json, reader);
        const managers::TemplateChannelList records = reader == managers::HandleOpenTemplate::Reader::Opened
                                                          ? opener.openedTemplateChannels()
                                                          : opener.templateChannels();
        if (records.size() > managers::HandleOpenTemplate::kMaxChannels)
            abort();
        for (const managers::TemplateChannelPtr &t : records) {
            if (t->kind() < 0 || t->kind() > 5 || t->inputChannels().size() > 3)
                abort();
            (void)t->compareWithChannel(t.data());
        }
    }
    MeasurementMethodSettings settings;
    opener.fillMethodSettings(settings);
    // What the preview list shows of each record.
    for (const managers::TemplateChannelPtr &t : opener.openedTemplateChannels())
        (void)(t->descriptor() + t->description() + t->unitString() + QString::number(t->maxRange()));
    (void)managers::HandleOpenTemplate::durationText(opener.templateStorageInterval_us());
    return 0;
}
