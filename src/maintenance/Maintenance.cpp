#include "maintenance/Maintenance.h"

#include "Util/Cbor/TemplObj.h"
#include "Util/Common/ObjectLock.h"
#include "Util/Common/Thread.h"
#include "maintenance/MaintenanceProtocol.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "maintenance/WebSocketServet.h"

#include <QTimer>

namespace managers {

using namespace maintenance;

namespace {
// Starts one detached worker for a request.
void runInWorker(const std::string &name, std::function<void()> work)
{
    util::Thread::create(name, [work = std::move(work)](std::shared_ptr<util::Thread>) { work(); });
}
} // namespace

Maintenance::Maintenance(QObject *parent)
    : QObject(parent)
{
}

Maintenance::~Maintenance() = default;

void Maintenance::onConnection(WebSocketServet *webServerConnection)
{
    m_connection = webServerConnection;
    emit sigModuleReqOperationModeService();
    connect(this, &Maintenance::sigSendData, webServerConnection, &WebSocketServet::onSendData,
            Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection));
}

void Maintenance::onDisconnect()
{
    emit sigModuleReqOperationModeData();
    if (m_connection)
        disconnect(this, &Maintenance::sigSendData, m_connection, &WebSocketServet::onSendData);
    api::MiddlewareObjectDirectory::getInstance()->stopTouchTest();
}

void Maintenance::onData(WebSocketServet *apiConnection, std::shared_ptr<wrapper::List> data)
{
    try {
        util::ObjectLock lock(this);
        dispatch(apiConnection, data);
    } catch (...) {
        // A failing request gets no reply; the server goes on.
    }
}

void Maintenance::dispatch(WebSocketServet *server, const std::shared_ptr<wrapper::List> &data)
{
    // Only the port this process serves is answered.
    if (!server || server->port() == 0 || server->port() != WebSocketServet::configuredPort())
        return;
    if (!data)
        return;
    int32_t code = 0;
    if (!requestCode(*data, &code))
        return;

    switch (code) {
    case RequestDisconnect: onDisconnect(); return;
    case RequestReset: onReset(server); return;
    case RequestPing: onPingRequest(server); return;
    default: break;
    }

    const std::vector<int> *kinds = argumentKinds(code);
    if (!kinds || !validateRequest(server, data, *kinds))
        return;

    const auto &args = data->children;
    switch (code) {
    case RequestSetValue:
        onObjectSetRequest(server, static_cast<unsigned long>(intValue(args[1])),
                           static_cast<unsigned long>(intValue(args[2])), args[3]);
        break;
    case RequestGetValue:
        onObjectRequest(server, static_cast<unsigned long>(intValue(args[1])),
                        static_cast<unsigned long>(intValue(args[2])));
        break;
    case RequestSetRow:
        onObjectRowSetRequest(server, static_cast<unsigned long>(intValue(args[1])),
                              std::static_pointer_cast<wrapper::List>(args[2]));
        break;
    case RequestGetRow:
        onObjectRowRequest(server, static_cast<unsigned long>(intValue(args[1])));
        break;
    default:
        // File transfers, the socket tunnel and the reserved codes: validated, nothing runs.
        break;
    }
}

bool Maintenance::validateRequest(WebSocketServet *server, const std::shared_ptr<wrapper::List> &list,
                                  const std::vector<int> &expected)
{
    std::string text;
    if (validateArguments(list.get(), expected, &text))
        return true;
    sendIllegalParameterException(server, text);
    return false;
}

void Maintenance::onReset(WebSocketServet *)
{
    runInWorker("MaintenanceApi::onReset", [] {});
}

void Maintenance::onPingRequest(WebSocketServet *server)
{
    runInWorker("MaintenanceApi::onPingRequest", [this, server] { sendPong(server); });
}

void Maintenance::onObjectSetRequest(WebSocketServet *server, unsigned long index,
                                     unsigned long subIndex, std::shared_ptr<wrapper::Obj> value)
{
    runInWorker("MaintenanceApi::onObject", [this, server, index, subIndex, value] {
        auto *directory = api::MiddlewareObjectDirectory::getInstance();
        if (directory->setValue(int(index), int(subIndex), value))
            sendObjectValue(server, int64_t(index), int64_t(subIndex), value);
        else
            emitReply(makeDirectoryError("Could not set object directory value", int64_t(index),
                                         int64_t(subIndex)));
    });
}

void Maintenance::onObjectRequest(WebSocketServet *server, unsigned long index, unsigned long subIndex)
{
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    if (std::shared_ptr<wrapper::Obj> value = directory->getValue(int(index), int(subIndex)))
        sendObjectValue(server, int64_t(index), int64_t(subIndex), value);
    else
        emitReply(makeDirectoryError("Could not get object directory value", int64_t(index),
                                     int64_t(subIndex)));
}

void Maintenance::onObjectRowSetRequest(WebSocketServet *server, unsigned long index,
                                        std::shared_ptr<wrapper::List> values)
{
    runInWorker("MaintenanceApi::onObjectRow", [this, server, index, values] {
        auto *directory = api::MiddlewareObjectDirectory::getInstance();
        if (directory->setRow(int(index), values))
            sendObjectRow(server, int64_t(index), values);
        else
            emitReply(makeDirectoryError("Could not set object directory row", int64_t(index)));
    });
}

void Maintenance::onObjectRowRequest(WebSocketServet *server, unsigned long index)
{
    runInWorker("MaintenanceApi::onObjectRowRequest", [this, server, index] {
        auto *directory = api::MiddlewareObjectDirectory::getInstance();
        if (std::shared_ptr<wrapper::List> row = directory->getRow(int(index)))
            sendObjectRow(server, int64_t(index), row);
        else
            emitReply(makeDirectoryError("Could not get object directory row", int64_t(index)));
    });
}

void Maintenance::emitReply(std::shared_ptr<wrapper::List> reply)
{
    emit sigSendData(std::move(reply));
}

void Maintenance::sendError(WebSocketServet *, int64_t code, std::shared_ptr<wrapper::List> details)
{
    emitReply(makeError(code, details ? std::move(details) : std::make_shared<wrapper::List>()));
}

void Maintenance::sendPong(WebSocketServet *)
{
    emitReply(makePong());
}

void Maintenance::sendObjectValue(WebSocketServet *server, int64_t index, int64_t subIndex,
                                  std::shared_ptr<wrapper::Obj> value)
{
    if (server)
        server->onSendData(makeValueReply(index, subIndex, std::move(value)));
}

void Maintenance::sendObjectRow(WebSocketServet *, int64_t index, std::shared_ptr<wrapper::List> row)
{
    emitReply(makeRowReply(index, std::move(row)));
}

void Maintenance::sendIllegalParameterException(WebSocketServet *, const std::string &text)
{
    runInWorker("MaintenanceApi::sendExceptionInThread",
                [this, text] { emitReply(makeParameterError(text)); });
}

void Maintenance::onRequestTimeOut(uint64_t index, uint64_t subIndex)
{
    auto details = std::make_shared<wrapper::List>();
    details->add(textNode("Request timeout!"));
    details->add(intNode(int64_t(index)));
    details->add(intNode(int64_t(subIndex)));
    sendError(m_connection, 7, details);
}

void Maintenance::onModuleGetObjResponse(int64_t, int64_t, int64_t, std::shared_ptr<wrapper::Obj>)
{
}

void Maintenance::onModuleGetObjRowResponse(int64_t slot, int64_t index,
                                            std::shared_ptr<wrapper::List> values)
{
    emit sigOnModuleData();
    auto reply = std::make_shared<wrapper::List>();
    reply->add(intNode(23));
    reply->add(intNode(slot));
    reply->add(intNode(index));
    reply->add(values ? std::move(values) : std::make_shared<wrapper::List>());
    emitReply(reply);
}

void Maintenance::onModuleObjectException(int code, std::string name)
{
    auto reply = std::make_shared<wrapper::List>();
    reply->add(intNode(ReplyError));
    reply->add(textNode("Module: " + name));
    reply->add(textNode(" Error code: "));
    reply->add(intNode(code));
    emitReply(reply);
}

void Maintenance::onStartTimeoutTimer(uint16_t mSec, uint64_t index, uint64_t subIndex)
{
    delete m_requestTimer;
    m_requestTimer = new QTimer(this);
    m_requestTimer->setSingleShot(true);
    connect(m_requestTimer, &QTimer::timeout, this,
            [this, index, subIndex] { onRequestTimeOut(index, subIndex); });
    m_requestTimer->start(mSec);
}

void Maintenance::onStopTimeoutTimer()
{
    if (m_requestTimer && m_requestTimer->isActive())
        m_requestTimer->stop();
}

void Maintenance::onModuleSlotA(int)
{
}

void Maintenance::onModuleSlotB(int)
{
}

QString Maintenance::get_mSlotAnextCalibDate()
{
    return mSlotAnextCalibDate;
}

QString Maintenance::get_mSlotBnextCalibDate()
{
    return mSlotBnextCalibDate;
}

} // namespace managers
