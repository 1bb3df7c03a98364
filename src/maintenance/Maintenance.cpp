/*
 * Answers the maintenance client's requests: a decoded list comes in through onData, is checked
 * and routed by dispatch, and ends in a handler that works on the object directory or a file.
 * Replies leave through emitReply and sigSendData, except object values, which go straight to the
 * server; onConnection makes that link, so it has to come before the first request. Open files
 * live in three maps under one lock, path to handle, handle to path and handle to OpenFile, which
 * change together. A disconnect empties them and ends service mode. Module responses and the
 * timeout timer send their replies by the same signal.
 */
#include "maintenance/Maintenance.h"

#include "Util/Cbor/Data.h"
#include "Util/Cbor/TemplObj.h"
#include "Util/Common/FileUtils.h"
#include "Util/Common/ObjectLock.h"
#include "maintenance/MaintenanceFolder.h"
#include "maintenance/MaintenanceProtocol.h"
#include "maintenance/MiddlewareObjectDirectory.h"
#include "maintenance/WebSocketServet.h"

#include <QTimer>

#include <cerrno>
#include <cstring>

namespace managers {

using namespace maintenance;

Maintenance::Maintenance(QObject *parent)
    : QObject(parent)
{
}

Maintenance::~Maintenance() = default;

void Maintenance::onConnection(WebSocketServet *webServerConnection)
{
    // Kept so that onDisconnect can undo the connection made below. UniqueConnection makes a
    // second call with the same server add nothing, so no reply is sent twice.
    m_connection = webServerConnection;
    emit sigModuleReqOperationModeService();
    // Direct: the replies join the server's queue in the order the requests were handled.
    connect(this, &Maintenance::sigSendData, webServerConnection, &WebSocketServet::onSendData,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
}

// Also runs for a RequestDisconnect, from inside dispatch. The reply path is cut before the open
// files are dropped and the touch test and service mode end.
void Maintenance::onDisconnect()
{
    emit sigModuleReqOperationModeData();
    if (m_connection)
        disconnect(this, &Maintenance::sigSendData, m_connection, &WebSocketServet::onSendData);
    clearFileTables();
    api::MiddlewareObjectDirectory::getInstance()->stopTouchTest();
    api::MiddlewareObjectDirectory::getInstance()->endServiceMode();
}

void Maintenance::onData(WebSocketServet *apiConnection, std::shared_ptr<wrapper::List> data)
{
    try {
        // The lock stays held until the handler has returned, so requests run one at a time. File
        // handlers take the tables' lock inside this one; code that holds the tables' lock must
        // not wait for this one, or the two could block each other.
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

    // These three run before the argument check, so extra or wrong arguments do not stop them.
    switch (code) {
    case RequestDisconnect: onDisconnect(); return;
    case RequestReset: onReset(server); return;
    case RequestPing: onPingRequest(server); return;
    default: break;
    }

    // A code without a kinds list is dropped silently, while wrong arguments are answered with a
    // parameter error. The cases below rely on this check: they index args and cast its nodes
    // without testing them, so a new case needs a matching list in argumentKinds.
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
    case RequestOpenFile:
        onOpenFileRequest(server, static_cast<const wrapper::TemplObj<wrapper::CBOR_NODE_STRING,
                                                                      std::string> &>(*args[1]).value);
        break;
    case RequestCloseFile:
        onCloseFileRequest(server, static_cast<unsigned long>(intValue(args[1])));
        break;
    case RequestReadFragment:
        onReadFileFragmentRequest(server, static_cast<unsigned long>(intValue(args[1])),
                                  static_cast<unsigned long>(intValue(args[2])),
                                  static_cast<unsigned long>(intValue(args[3])));
        break;
    case RequestWriteFragment: {
        // Refers to bytes owned by the request list, which outlives the call; inside this case the
        // name hides the parameter data. onWriteFileFragmentRequest copies the bytes into a vector
        // of its own.
        const auto &data = static_cast<const wrapper::Data &>(*args[3]).bytes;
        onWriteFileFragmentRequest(server, static_cast<unsigned long>(intValue(args[1])),
                                   static_cast<unsigned long>(intValue(args[2])), data.data(),
                                   static_cast<unsigned long>(data.size()));
        break;
    }
    default:
        // The socket tunnel and the reserved codes: validated, nothing runs.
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
}

void Maintenance::onPingRequest(WebSocketServet *server)
{
    sendPong(server);
}

namespace {
// Indices and sub-indices are 16-bit: a larger number names no entry (it is never cut to one).
bool isDirectoryNumber(unsigned long number)
{
    // 65535 passes and 65536 does not; cut to 16 bits it would have named entry 0. A negative
    // number arrives here as a very large unsigned one and is refused too.
    return number <= 0xFFFF;
}
} // namespace

void Maintenance::onObjectSetRequest(WebSocketServet *server, unsigned long index,
                                     unsigned long subIndex, std::shared_ptr<wrapper::Obj> value)
{
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    // The reply repeats the value as it came: the request's own limit keeps it within one
    // message (every value taken is a single one; a float only widens from 4 to 8 bytes).
    if (isDirectoryNumber(index) && isDirectoryNumber(subIndex)
        && directory->setValue(int(index), int(subIndex), value))
        sendObjectValue(server, int64_t(index), int64_t(subIndex), value);
    else
        emitReply(makeDirectoryError("Could not set object directory value", int64_t(index),
                                     int64_t(subIndex)));
}

void Maintenance::onObjectRequest(WebSocketServet *server, unsigned long index, unsigned long subIndex)
{
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    // Stays null for a number out of range, so that case, a null from the directory and a reply
    // too long for one message all end in the same error.
    std::shared_ptr<wrapper::Obj> value;
    if (isDirectoryNumber(index) && isDirectoryNumber(subIndex))
        value = directory->getValue(int(index), int(subIndex));
    if (value && fitsOneMessage(makeValueReply(int64_t(index), int64_t(subIndex), value)))
        sendObjectValue(server, int64_t(index), int64_t(subIndex), value);
    else
        emitReply(makeDirectoryError("Could not get object directory value", int64_t(index),
                                     int64_t(subIndex)));
}

void Maintenance::onObjectRowSetRequest(WebSocketServet *server, unsigned long index,
                                        std::shared_ptr<wrapper::List> values)
{
    // Order matters in the condition below: setRow is the step that writes, so it comes last,
    // after the index and the size of the reply have passed.
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    // The reply repeats the values: a row it could not carry is refused before any is written.
    if (isDirectoryNumber(index) && fitsOneMessage(makeRowReply(int64_t(index), values))
        && directory->setRow(int(index), values))
        sendObjectRow(server, int64_t(index), values);
    else
        emitReply(makeDirectoryError("Could not set object directory row", int64_t(index)));
}

void Maintenance::onObjectRowRequest(WebSocketServet *server, unsigned long index)
{
    auto *directory = api::MiddlewareObjectDirectory::getInstance();
    std::shared_ptr<wrapper::List> row;
    if (isDirectoryNumber(index))
        row = directory->getRow(int(index));
    // A row longer than one message (a single value counting a long row of itself) cannot be
    // read as a row: its error, never a message the client cannot decode.
    if (row && fitsOneMessage(makeRowReply(int64_t(index), row)))
        sendObjectRow(server, int64_t(index), row);
    else
        emitReply(makeDirectoryError("Could not get object directory row", int64_t(index)));
}

// --- file requests -----------------------------------------------------------------------------

namespace {
std::shared_ptr<wrapper::Obj> handleNode(uint64_t handle)
{
    return intNode(int64_t(handle));
}

std::string errnoText()
{
    return std::strerror(errno);
}

std::shared_ptr<wrapper::List> nameError(const char *text, const std::string &name)
{
    return listOf({textNode(text), textNode(name)});
}
} // namespace

// Looks a handle up and runs work on its file with the tables locked throughout, so no other
// thread can close the file under it. An unknown handle is answered here and work does not run.
// Standard exceptions become an internal error reply; left to onData they would end without one.
void Maintenance::withOpenFile(WebSocketServet *server, uint64_t handle,
                               const std::function<void(OpenFile &)> &work)
{
    util::ObjectLock lock(fileTablesKey());
    try {
        const auto it = mFiles.find(handle);
        if (it == mFiles.end()) {
            sendError(server, ErrorAccess, listOf({textNode("Unknown file handle"), handleNode(handle)}));
            return;
        }
        work(*it->second);
    } catch (const std::exception &e) {
        sendInternalError(server, e.what());
    }
}

void Maintenance::sendInternalError(WebSocketServet *server, const std::string &text)
{
    sendError(server, ErrorInternal, listOf({textNode("Internal error"), textNode(text)}));
}

void Maintenance::onOpenFileRequest(WebSocketServet *server, const std::string &name)
{
    openFile(server, name);
}

void Maintenance::onCloseFileRequest(WebSocketServet *server, unsigned long handle)
{
    closeFile(server, handle);
}

void Maintenance::onReadFileFragmentRequest(WebSocketServet *server, unsigned long handle,
                                            unsigned long offset, unsigned long length)
{
    readFileFragment(server, handle, offset, length);
}

void Maintenance::onWriteFileFragmentRequest(WebSocketServet *server, unsigned long handle,
                                             unsigned long offset, const unsigned char *data,
                                             unsigned long length)
{
    writeFileFragment(server, handle, offset, std::vector<uint8_t>(data, data + length));
}

// The checks go from the name alone to the disk: allowed name, picture, already open, exists,
// inside the folder, and last the open itself. An error leaves the tables as they were, because
// entries are added only after the open has succeeded.
void Maintenance::openFile(WebSocketServet *server, const std::string &name)
{
    util::ObjectLock lock(fileTablesKey());
    try {
        // Names that could leave the folder or reach the program's files are refused before
        // anything is looked up.
        if (!isAllowedFileName(name)) {
            sendError(server, ErrorAccess, nameError("Access denied", name));
            return;
        }
        const std::string path = maintenancePath(name);
        const std::string extension = util::FileUtils::fileExtension(name);
        if (extension == "png" || extension == "jpeg") {
            // A picture becomes the start-up logo; there is no handle and no reply.
            if (staysInMaintenanceFolder(path))
                util::FileUtils::convertImageFile(path, logoFilePath());
            return;
        }
        // Keyed by path, so a file has at most one handle and two uploads cannot compete for it.
        if (mFileHandles.count(path)) {
            sendError(server, ErrorAlreadyOpened, nameError("File already opened", name));
            return;
        }
        if (!util::FileUtils::exists(path)) {
            sendError(server, ErrorFileNotFound, nameError("File not found", name));
            return;
        }
        if (!staysInMaintenanceFolder(path)) {
            sendError(server, ErrorAccess, nameError("Access denied", name));
            return;
        }
        // A link at the name is refused here too: the file is opened without following one.
        OpenFile::Result result = OpenFile::Result::Refused;
        std::unique_ptr<OpenFile> file = OpenFile::open(path, &result);
        if (!file) {
            if (result == OpenFile::Result::NotFound)
                sendError(server, ErrorFileNotFound, nameError("File not found", name));
            else
                sendError(server, ErrorAccess, nameError("Access denied", name));
            return;
        }
        uint64_t handle = 0;
        // Takes the lowest free number: with 0, 1 and 3 open the new handle is 2. A closed
        // handle's number is therefore given out again.
        while (mFilePaths.count(handle))
            ++handle;
        const uint64_t size = file->size();
        mFileHandles[path] = handle;
        mFilePaths[handle] = path;
        mFiles[handle] = std::move(file);
        emitReply(listOf({intNode(ReplyFileOpened), handleNode(handle), intNode(int64_t(size)),
                         textNode(name)}));
    } catch (const std::exception &e) {
        sendInternalError(server, e.what());
    }
}

// The handle goes away whether or not finish succeeds, so after a failed close the client has to
// open the file again to retry.
void Maintenance::closeFile(WebSocketServet *server, uint64_t handle)
{
    withOpenFile(server, handle, [&](OpenFile &file) {
        // An upload becomes the file now, and only now.
        errno = 0;
        const bool finished = file.finish();
        // Taken at once, since the erases below destroy the file object and may change errno.
        const std::string error = errnoText();
        // The path has to be looked up before mFilePaths loses the handle: operator[] would
        // otherwise insert an empty path, and the entry left in mFileHandles would keep the file
        // marked as open. After the erase from mFiles the reference file is dangling and must not
        // be used.
        mFileHandles.erase(mFilePaths[handle]);
        mFilePaths.erase(handle);
        mFiles.erase(handle);
        if (finished)
            emitReply(listOf({intNode(ReplyFileClosed), handleNode(handle)}));
        else
            sendInternalError(server, "Couldn't replace the file: " + error);
    });
}

void Maintenance::readFileFragment(WebSocketServet *server, uint64_t handle, uint64_t offset,
                                   uint64_t length)
{
    withOpenFile(server, handle, [&](OpenFile &file) {
        // In the range check below, size - offset is reached only when offset is at most size, so
        // it cannot wrap, and no sum of offset and length is formed that could overflow. With 100
        // bytes, offset 90 and length 20 fail because 10 remain; offset 100 with length 0 passes.
        const uint64_t size = file.size();
        auto rangeDetails = [&](const char *text) {
            return listOf({textNode(text), handleNode(handle), intNode(int64_t(offset)),
                            intNode(int64_t(length)), intNode(int64_t(size))});
        };
        // The length is checked against the file and against one message before anything is
        // allocated for it.
        if (offset > size || length > size - offset || length > kMaxFragmentLength) {
            sendError(server, ErrorOutOfBounds,
                      rangeDetails("Offset or length of data to read out of bounds"));
            return;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(length));
        if (length > 0 && !file.read(offset, bytes.data(), size_t(length))) {
            sendError(server, ErrorReadFailed, rangeDetails("Couldn't read data from file"));
            return;
        }
        emitReply(listOf({intNode(ReplyFragmentRead), handleNode(handle), intNode(int64_t(offset)),
                         std::make_shared<wrapper::Data>(std::move(bytes))}));
    });
}

void Maintenance::writeFileFragment(WebSocketServet *server, uint64_t handle, uint64_t offset,
                                    const std::vector<uint8_t> &data)
{
    withOpenFile(server, handle, [&](OpenFile &file) {
        // Writes append or write over: an offset past the end would leave a gap, and a sparse
        // file as large as the client likes. A fragment is at most what a read gives.
        const uint64_t size = file.size();
        // With a size of 100, offset 100 appends, offset 60 writes over what is there, and offset
        // 101 is refused.
        if (offset > size || data.size() > kMaxFragmentLength) {
            sendError(server, ErrorOutOfBounds,
                      listOf({textNode("Offset or length of data to write out of bounds"),
                              handleNode(handle), intNode(int64_t(offset)),
                              intNode(int64_t(data.size())), intNode(int64_t(size))}));
            return;
        }
        // The first write of the handle starts the upload beside the file (empty at offset 0,
        // else the file's content); the file itself changes when the handle is closed.
        errno = 0;
        if (!file.write(offset, data.data(), data.size())) {
            sendInternalError(server, "Couldn't write data to the file: " + errnoText());
            return;
        }
        emitReply(listOf({intNode(ReplyFragmentWritten), handleNode(handle), intNode(int64_t(offset)),
                         intNode(int64_t(data.size()))}));
    });
}

// All three maps are emptied under one lock, so no handle survives in just one of them. Numbering
// then starts at 0 again.
void Maintenance::clearFileTables()
{
    // Uploads not finished by a close are dropped with their handles.
    util::ObjectLock lock(fileTablesKey());
    mFileHandles.clear();
    mFilePaths.clear();
    mFiles.clear();
}

size_t Maintenance::openFileCount()
{
    util::ObjectLock lock(fileTablesKey());
    return mFilePaths.size();
}

// Before onConnection and after onDisconnect the server is not connected to this signal, so a
// reply emitted then does not reach it.
void Maintenance::emitReply(std::shared_ptr<wrapper::List> reply)
{
    emit sigSendData(std::move(reply));
}

// Null details become an empty list, so makeError gets a list in either case. The server argument
// is unused; the signal's connection decides who receives the error.
void Maintenance::sendError(WebSocketServet *, int64_t code, std::shared_ptr<wrapper::List> details)
{
    emitReply(makeError(code, details ? std::move(details) : std::make_shared<wrapper::List>()));
}

void Maintenance::sendPong(WebSocketServet *)
{
    emitReply(makePong());
}

// Goes directly to the server that asked instead of through the signal, and a null server drops
// it. Because the signal's connection is direct, both ways reach onSendData on the calling thread
// and keep their order.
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
    emitReply(makeParameterError(text));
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

// The reply is a flat list of 23, slot, index and values; null values become an empty list, so it
// has four items either way.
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

// Puts the parts directly behind ReplyError, without makeError: name "A" and code 5 give
// ReplyError, "Module: A", " Error code: " and 5.
void Maintenance::onModuleObjectException(int code, std::string name)
{
    auto reply = std::make_shared<wrapper::List>();
    reply->add(intNode(ReplyError));
    reply->add(textNode("Module: " + name));
    reply->add(textNode(" Error code: "));
    reply->add(intNode(code));
    emitReply(reply);
}

// One timeout is pending at a time: deleting the old timer cancels it, and deleting null does
// nothing. The new timer is a child of this object and needs its thread's event loop, so the call
// belongs on that thread. mSec has 16 bits, which limits the wait to 65535 ms, about 65 seconds.
void Maintenance::onStartTimeoutTimer(uint16_t mSec, uint64_t index, uint64_t subIndex)
{
    delete m_requestTimer;
    m_requestTimer = new QTimer(this);
    m_requestTimer->setSingleShot(true);
    connect(m_requestTimer, &QTimer::timeout, this,
            [this, index, subIndex] { onRequestTimeOut(index, subIndex); });
    m_requestTimer->start(mSec);
}

// Stops the timer but keeps the object; the next start deletes it. A single-shot timer is inactive
// once it has fired, so a late stop does nothing.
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
