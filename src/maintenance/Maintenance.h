#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"
#include "Util/Common/Singleton.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace maintenance {
class OpenFile;
}

namespace managers {

class WebSocketServet;

// The request handler of the maintenance server: checks each request against its argument kinds,
// runs it (value and row access through the object directory, files, ping) and answers with a
// reply list. The server hands it one request at a time, in the client's order, and each
// request has sent its reply when it returns, so replies come in request order.
//
// Files of the maintenance folder are transferred in fragments through numeric handles; a
// handle holds the file opened (without following a link) and reads go through it. Writes go to
// a temporary file beside it, which replaces the file when the handle is closed; a failed
// upload, or one whose handle is dropped by a disconnect, leaves the file as it was.
//
// Threads: onConnection, onDisconnect and onData run on the server's request thread; the
// dispatch holds the handler's key lock. The file requests and the clearing of the file tables
// hold the file tables' key lock. Value replies go straight to the server, the others through
// sigSendData, connected directly to the server's thread-safe onSendData while a client is
// connected.
class Maintenance : public QObject, public util::Singleton<Maintenance>
{
    Q_OBJECT

public:
    explicit Maintenance(QObject *parent = nullptr);
    ~Maintenance() override;

    void onReset(managers::WebSocketServet *server);
    void onPingRequest(managers::WebSocketServet *server);
    void onObjectSetRequest(managers::WebSocketServet *server, unsigned long index,
                            unsigned long subIndex, std::shared_ptr<wrapper::Obj> value);
    void onObjectRequest(managers::WebSocketServet *server, unsigned long index,
                         unsigned long subIndex);
    void onObjectRowSetRequest(managers::WebSocketServet *server, unsigned long index,
                               std::shared_ptr<wrapper::List> values);
    void onObjectRowRequest(managers::WebSocketServet *server, unsigned long index);
    void onOpenFileRequest(managers::WebSocketServet *server, const std::string &name);
    void onCloseFileRequest(managers::WebSocketServet *server, unsigned long handle);
    void onReadFileFragmentRequest(managers::WebSocketServet *server, unsigned long handle,
                                   unsigned long offset, unsigned long length);
    void onWriteFileFragmentRequest(managers::WebSocketServet *server, unsigned long handle,
                                    unsigned long offset, const unsigned char *data,
                                    unsigned long length);

    // The file requests' work (tests call them directly).
    void openFile(managers::WebSocketServet *server, const std::string &name);
    void closeFile(managers::WebSocketServet *server, uint64_t handle);
    void readFileFragment(managers::WebSocketServet *server, uint64_t handle, uint64_t offset,
                          uint64_t length);
    void writeFileFragment(managers::WebSocketServet *server, uint64_t handle, uint64_t offset,
                           const std::vector<uint8_t> &data);
    // Number of open handles (tests).
    size_t openFileCount();
    // The key of the file tables' lock.
    const void *fileTablesKey() const { return &mFileHandles; }

    void sendError(managers::WebSocketServet *server, int64_t code,
                   std::shared_ptr<wrapper::List> details);
    void sendPong(managers::WebSocketServet *server);
    void sendObjectValue(managers::WebSocketServet *server, int64_t index, int64_t subIndex,
                         std::shared_ptr<wrapper::Obj> value);
    void sendObjectRow(managers::WebSocketServet *server, int64_t index,
                       std::shared_ptr<wrapper::List> row);
    void sendIllegalParameterException(managers::WebSocketServet *server, const std::string &text);
    bool validateRequest(managers::WebSocketServet *server,
                         const std::shared_ptr<wrapper::List> &list,
                         const std::vector<int> &expected);

    // The server of the current (or last) client; null before the first one.
    managers::WebSocketServet *connection() const { return m_connection; }

signals:
    void sigModuleGetObject(uint64_t slot, uint64_t index, uint64_t subIndex);
    void sigModuleGetObjectRow(uint64_t slot, uint64_t index);
    void sigModuleSetObject(uint64_t slot, uint64_t index, uint64_t subIndex,
                            std::shared_ptr<wrapper::Obj> value);
    void sigModuleSetObjectRow(uint64_t slot, uint64_t index,
                               std::vector<std::shared_ptr<wrapper::Obj>> value);
    void sigStartTimeoutTimer(uint16_t mSec, uint64_t index, uint64_t subIndex);
    void sigStopTimeoutTimer();
    void sigOnModuleData();
    void sigSendData(std::shared_ptr<wrapper::Obj> dataList);
    void sigModuleReqOperationModeService();
    void sigModuleReqOperationMode(uint64_t slot, int mode);
    void sigModuleReqOperationModeData();

public slots:
    void onDisconnect();
    void onConnection(managers::WebSocketServet *webServerConnection);
    void onData(managers::WebSocketServet *apiConnection, std::shared_ptr<wrapper::List> data);
    void onRequestTimeOut(uint64_t index, uint64_t subIndex);
    void onModuleGetObjResponse(int64_t slot, int64_t index, int64_t subIndex,
                                std::shared_ptr<wrapper::Obj> value);
    void onModuleGetObjRowResponse(int64_t slot, int64_t index,
                                   std::shared_ptr<wrapper::List> values);
    void onModuleObjectException(int code, std::string name);
    void onStartTimeoutTimer(uint16_t mSec, uint64_t index, uint64_t subIndex);
    void onStopTimeoutTimer();
    void onModuleSlotA(int type);
    void onModuleSlotB(int type);
    QString get_mSlotAnextCalibDate();
    QString get_mSlotBnextCalibDate();

private:
    void dispatch(managers::WebSocketServet *server, const std::shared_ptr<wrapper::List> &data);
    void emitReply(std::shared_ptr<wrapper::List> reply);
    void clearFileTables();
    // Runs work with the open file of a handle under the file lock; an unknown handle is
    // answered with "Unknown file handle", an I/O exception with the internal error.
    void withOpenFile(managers::WebSocketServet *server, uint64_t handle,
                      const std::function<void(maintenance::OpenFile &)> &work);
    void sendInternalError(managers::WebSocketServet *server, const std::string &text);

    std::map<std::string, uint64_t> mFileHandles; // full path -> handle
    std::map<uint64_t, std::string> mFilePaths;   // handle -> full path
    std::map<uint64_t, std::unique_ptr<maintenance::OpenFile>> mFiles; // handle -> the open file

    managers::WebSocketServet *m_connection = nullptr;
    QString mSlotAnextCalibDate;
    QString mSlotBnextCalibDate;
    QTimer *m_requestTimer = nullptr;
};

} // namespace managers
