#pragma once

#include "Util/Common/Singleton.h"
#include "app/MessageType.h"
#include "app/ModuleListCode.h"
#include "inputs/VADCChannelDataItem.h"
#include "measurement/MeasurementMethodSettings.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class AbstractChannel;

namespace managers {

// Writes the current setup as a template file (".dwct": compact JSON in UTF-16LE, no byte-order
// mark, no final line break): on the user's request into the stick's or internal template
// folder, and as the default template on every power-off and restart.
//
// GUI thread only: called by QML, the application object and the power-off path; no lock.
class HandleSaveTemplate : public QObject, public util::Singleton<HandleSaveTemplate>
{
    Q_OBJECT
    Q_PROPERTY(QString templateComment READ getTemplateComment WRITE setTemplateComment NOTIFY templateCommentChanged)
    Q_PROPERTY(QString saveTemplateName READ saveTemplateName WRITE setSaveTemplateName NOTIFY saveTemplateNameChanged)
    Q_PROPERTY(QString recomandationTemplateName READ recomandationTemplateName WRITE setRecomandationTemplateName NOTIFY recomandationTemplateNameChanged)

public:
    static constexpr int kMaxNameLength = 20;
    static constexpr int kMaxInternalTemplates = 10;
    // The highest number a save puts behind a taken name ("T(9999)").
    static constexpr int kMaxNumbered = 9999;

    // What a calculated channel contributes to its entry.
    struct CalcSetup
    {
        int formulaType = 6; // none
        double factor = 1.0;
        QVector<QString> inputNames;
    };
    // Where the handler takes the setup from. By default everything is reached through the
    // application object (its parent); a test puts its own in.
    struct Sources
    {
        // False while the managers the setup lives in do not exist yet (before the post-GUI
        // start-up step): nothing is written then.
        std::function<bool()> ready;
        std::function<QVector<AbstractChannel *>()> channels;
        std::function<MeasurementMethodSettings()> methodSettings;
        std::function<int(int input)> auxInputSignal; // 0 for AUX-1, 1 for AUX-2
        std::function<QVector<VADCChannelDataItem>()> converterRecords;
        std::function<CalcSetup(const QString &name)> calcSetup;
        // The stick is mounted at "/media/usb0p0".
        std::function<bool()> usbConnected;
    };

    explicit HandleSaveTemplate(QObject *parent = nullptr);
    ~HandleSaveTemplate() override;

    void setSources(Sources sources);

    QString saveTemplateName() const { return m_templateName; }
    void setSaveTemplateName(const QString &name);
    QString recomandationTemplateName() const { return m_recommendation; }
    void setRecomandationTemplateName(const QString &name);

    // Saves the current setup over "/mnt/mntuser/config/DefaultTemplate/DefaultTemplate.dwct"
    // through a temporary file; on any failure the old file stays. Returns whether it was
    // written.
    bool saveDefaultTemplate(bool isDefault);
    // Makes sure the default template's folder exists.
    bool prepareDefaultTemplateFile();

    // 0 CAN, 1 INA, 2 AUX, 3 CALC, 4 VADC, 5 other: the first of these names that the
    // channel name holds, letter case ignored.
    static int kindFromDescriptor(const QString &descriptor);
    // Empty, ".", "..", longer than 20 code units, or holding / \ > | : & < * ? " or a control
    // character: such a name never becomes a file name.
    static bool isValidTemplateName(const QString &name);
    // The file's bytes for a JSON object: compact, UTF-16LE, no mark, no final line break.
    static QByteArray encodeTemplate(const QJsonObject &json);

    QString savedFilePath() const { return m_savedFilePath; }
    int measurementMethod() const { return m_measurementMethod; }

public slots:
    QString getTemplateName();
    void setTemplateName(QString name);
    QString getTemplatePath();
    void setTemplatePath(QString path);
    void setTemplateAuthor(QString author);
    QString getTemplateAuthor();
    void setTemplateComment(QString comment);
    QString getTemplateComment();
    void getChannelsList(QVector<AbstractChannel *> channelList);
    bool handleSaveTemplate();
    bool writeDataInFile(QJsonObject &json);
    bool writeTemplateInformation(QJsonObject &json);
    void handleTemplateSaveLocation();
    void addTemplateToList();
    void setTemplateNameRecomandation();
    bool checkTemplateCanBeSaved();

signals:
    void templateCommentChanged();
    void saveTemplateNameChanged();
    void lengthOfTemplateNameToLong();
    void recomandationTemplateNameChanged();
    void signalPopUpMessage(QString message, managers::MessageType messageType, bool confirmation, managers::ModuleListCode module = managers::ModuleNone, int errorCode = 0);

private:
    Sources defaultSources();
    QJsonObject channelEntry(AbstractChannel *channel, QJsonObject entry) const;

    Sources m_sources;
    QString m_templateName;
    QString m_recommendation;
    QString m_comment;
    QString m_author;
    QString m_templatePath;
    QString m_savedFilePath;
    QVector<AbstractChannel *> m_channels;
    int m_measurementMethod = 0;
    bool m_isDefault = false;
};

} // namespace managers
