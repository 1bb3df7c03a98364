#pragma once

#include "Util/Cbor/List.h"
#include "Util/Cbor/Obj.h"
#include "Util/Common/Singleton.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace managers {

class WebSocketServet;

// The request handler of the maintenance server: checks each request against its argument kinds,
// runs it (value and row access through the object directory, ping) and answers with a reply
// list. The value read runs at once on the server's thread; the other requests run on detached
// worker threads named "MaintenanceApi::..." and may answer out of order.
//
// Threads: onConnection, onDisconnect and onData run on the server thread; the dispatch holds
// the handler's key lock. Value replies go straight to the server (onSendData is thread-safe);
// the other replies travel through sigSendData, queued to the server object's thread.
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

    managers::WebSocketServet *m_connection = nullptr;
    QString mSlotAnextCalibDate;
    QString mSlotBnextCalibDate;
    QTimer *m_requestTimer = nullptr;
};

} // namespace managers
