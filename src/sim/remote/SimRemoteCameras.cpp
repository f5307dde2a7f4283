/*
 * Answers the requests of a simulated camera service from an in-memory table of devices. The
 * constructor installs one handler per command-table row, and each handler passes its call to the
 * shared State, which checks the payload length, takes the mutex and hands the request on by
 * device index, camera handle or wheel handle. A client has to connect by index first (211 for a
 * camera, 1005 for a wheel), because handle lookups search just what is connected. Setting or
 * removing a device drops its connections under the same mutex and then gives the service the new
 * device count.
 */
#include "sim/remote/SimRemoteCameras.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "sim/remote/SimRemoteCamera.h"
#include "sim/remote/SimRemotePayload.h"

namespace VexaSim {

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = SimRemoteCamera::Clock;

// How a method's reply begins, for the answers to a handle of no camera.
enum class Shape
{
    Result,   // an int32 result (1 then), then `layout` bytes in all
    Bool,   // one byte
    Float,   // four bytes
    Count,   // a count-led item (count 0)
};

// One row of the command table. Answer checks a request against `request` before any argument is
// read, and uses `shape` and `layout` to build the reply to an unknown handle. `layout` counts the
// four result bytes too, so it must be at least 4: 302 has 24, the result and five more ints.
struct Method
{
    int id;
    int request;   // payload bytes; -1: counted (703, 801)
    Shape shape;
    int layout;   // reply bytes of a Result row
};

// Request lengths in bytes. From H on they include the four handle bytes in front and the four
// zero bytes at the end: HBool is 4 + 1 + 4 = 9 and HBoolIntInt is 4 + 1 + 4 + 4 + 4 = 17. Index
// is the bare index, with neither.
constexpr int Empty = 0;
constexpr int Index = 4;
constexpr int H = 8;
constexpr int HBool = 9;
constexpr int HUShort = 10;
constexpr int HInt = 12;
constexpr int HIntInt = 16;
constexpr int HBoolIntInt = 17;
constexpr int HFourInts = 24;
constexpr int Counted = -1;

// Row builders, one per Shape. The default layout of R is a bare result, so a method that answers
// more has to state its full length, or an unknown handle gets a reply that is too short.
constexpr Method R(int id, int request, int layout = 4)
{
    return {id, request, Shape::Result, layout};
}
constexpr Method B(int id, int request)
{
    return {id, request, Shape::Bool, 1};
}
constexpr Method F(int id, int request)
{
    return {id, request, Shape::Float, 4};
}
constexpr Method C(int id, int request)
{
    return {id, request, Shape::Count, 4};
}

// The command table: every method, its request length and its reply's start.
constexpr Method CommandTable[] = {
    R(101, Empty),      R(102, Empty),
    R(201, Empty),      B(202, Index),
    B(203, Index),      B(204, Index),
    B(205, Index),      B(206, Index),
    B(207, Index),      B(208, Index),
    B(209, Index),      R(211, Index),
    B(212, H),          B(213, H),
    R(215, Index, 12),  R(301, H, 12),
    R(302, H, 24),      R(303, H, 112),
    R(304, H, 8),       R(401, HIntInt),
    R(402, H, 12),      R(403, H, 12),
    R(404, H, 20),      R(405, HFourInts),
    R(406, HIntInt),    R(407, HIntInt),
    R(408, HBool),      B(409, H),
    B(410, H),          R(411, HBool),
    B(412, H),          R(413, HBool),
    R(414, HBool),      R(415, HBool),
    R(416, HInt),       R(417, HBool),
    R(418, H, 5),       R(419, H),
    B(420, H),          R(421, HInt),
    R(422, HBool),      R(423, H),
    R(424, HInt),       R(501, HInt),
    R(502, HInt),       R(503, H),
    R(504, H),          B(505, H),
    R(506, H),          F(507, H),
    R(508, H),          R(509, H, 28),
    C(510, H),          F(511, H),
    C(512, H),          R(513, H),
    R(514, H),          R(601, HBool),
    B(602, H),          R(603, HBool),
    B(701, HUShort),    R(702, 10, 4),
    R(703, Counted),    R(801, Counted),
    R(802, H, 8),       R(803, H),
    R(804, HBool),      R(805, H, 5),
    R(806, H, 5),       R(1001, H, 20),
    R(1002, HInt),      B(1003, Index),
    R(1004, Index, 12), R(1005, Index, 8),
    B(1006, H),         R(1007, H),
    R(1008, H, 12),     R(1009, H, 8),
    R(1010, HInt),      R(1011, H, 9),
    R(1201, HBool, 12), R(1202, HBoolIntInt),
    R(1301, H, 12),     R(1302, HInt),
    R(1303, HInt),      R(1401, HInt),
    R(1402, HInt),      R(1403, HIntInt),
    R(1404, H),         R(1405, HBool),
    R(1501, H, 8),      R(1502, H, 8),
    R(1503, H, 20),     R(1504, H),
    R(1505, HInt),      R(1506, HInt),
    R(1601, H, 5),      R(1602, H),
    R(1603, H),         R(1604, H, 5),
    R(1605, H, 8),      R(1606, HInt),
    R(1701, HInt, 8),   R(1702, HInt),
    R(1703, HInt),      R(1704, H, 24),
    R(1705, H),         R(1706, H, 8),
    R(1707, HInt),
};

// Linear search. The pointer refers to the static table, so it stays valid. Null means the id has
// no row, which Answer turns into no reply.
const Method* Find(int id)
{
    for (const Method& method : CommandTable)
        if (method.id == id)
            return &method;
    return nullptr;
}

// A request led by a handle carries its low 32 bits and, when built from typed values, four
// zero bytes at the end. Methods 702, 703 and 801 are built item by item without them.
bool EndsInZeros(int id)
{
    // 702 has to be excepted because its last four bytes are the size argument: a size of 16 would
    // otherwise fail the zero check in Answer. 703 and 801 are counted rows, which Answer checks
    // on another path.
    return id != 702 && id != 703 && id != 801;
}

// Tells the requests that start with a device index, or have no payload at all (101, 102, 201),
// from those that start with a handle. 212 and 213 lie in the low range but carry a camera handle.
bool IsIndexed(int id)
{
    return id < 300 ? id != 212 && id != 213 : (id == 1003 || id == 1004 || id == 1005);
}

// These ids carry a wheel handle. The neighbouring 1001 and 1002 carry a camera handle, and 1003
// to 1005 an index.
bool IsWheel(int id)
{
    return id >= 1006 && id <= 1011;
}

// A four-byte reply. Besides status codes it carries plain values in the result's place, as for
// 201 (device count), 211 (handle), 423 and 506.
Bytes ResultOnly(int32_t result)
{
    return SimPayloadWriter().Int(result).Take();
}

// Builds the fixed 112-byte reply of 303: eight four-byte items (32 bytes) and two text fields of
// 40 bytes. The length must agree with the layout in the row of 303.
Bytes Properties(const SimRemoteDevice& device)
{
    SimPayloadWriter out;
    out.Int(0).Int(1).Int(device.width).Int(device.height).Float(3.8f).Float(3.8f).Int(0).Int(0x04);
    Bytes record = out.Take();
    // Fixed-width text: cut at 40 characters and padded with zeros, so "Simulated" is 9 characters
    // and 31 zero bytes. A text of 40 characters or more would have no zero at its end.
    auto text = [&](const char* value) {
        Bytes field(40, 0);
        std::copy(value, value + std::min<size_t>(40, std::char_traits<char>::length(value)),
                  field.begin());
        record.insert(record.end(), field.begin(), field.end());
    };
    text("Simulated remote camera");
    text("Simulated");
    return record;
}

// Gives an empty text before the first exposure, so that the initial wall time of 0 is not shown
// as a date.
std::string StartTimeText(const SimRemoteCamera& camera)
{
    if (!camera.HasStarted())
        return "";
    std::tm parts{};
    const std::time_t wall = camera.StartWallTime();
    // The reentrant form writes into `parts` instead of a buffer shared by the process. The text
    // is in the local time zone of the process.
    localtime_r(&wall, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

}   // namespace

// The state behind the handlers. The lookup helpers and the AnswerIndexed, AnswerCamera and
// AnswerWheel methods don't lock: their caller must hold the mutex. Answer takes it itself, and
// since std::mutex is not recursive, calling Answer with it held would deadlock.
struct SimRemoteCameras::State
{
    mutable std::mutex mutex;
    std::array<std::optional<SimRemoteDevice>, MaxDevices> devices;
    // Connected cameras and wheels by table index.
    std::map<int, SimRemoteCamera> cameras;
    std::set<int> wheels;
    // Last position set through 1010, by table index. Disconnecting a wheel or replacing its
    // device leaves the entry, so a wheel connected again at that index answers the old position.
    std::map<int, int> wheelPositions;
    // Not owned. The constructor sets it before it installs a handler and it doesn't change
    // afterwards, so it can be read without the mutex.
    SimRemoteService* service = nullptr;

    // The index must be in range, as it is not checked here. A device with handle 0 gets one
    // derived from its index: index 3 gives 0x40000003. An empty slot gives the derived handle
    // too.
    uint32_t HandleOf(int index) const
    {
        const auto& device = devices[static_cast<size_t>(index)];
        return device && device->handle != 0 ? device->handle
                                             : FirstHandle + static_cast<uint32_t>(index);
    }

    // Null stands for an index out of range as well as for an empty slot, so callers need one
    // check. The pointer leads into the table and is good while the mutex is held.
    const SimRemoteDevice* DeviceAt(int index) const
    {
        if (index < 0 || index >= MaxDevices || !devices[static_cast<size_t>(index)])
            return nullptr;
        return &*devices[static_cast<size_t>(index)];
    }

    // Searches the connected cameras, so a device's handle finds nothing until 211 has connected
    // it. Handles are worked out from the table on each search; if two connected devices have the
    // same handle, the lower index wins.
    SimRemoteCamera* CameraOf(uint32_t handle)
    {
        for (auto& [index, camera] : cameras)
            if (HandleOf(index) == handle)
                return &camera;
        return nullptr;
    }

    // A wheel handle is wider than 32 bits but a request brings just its low half, so the
    // comparison is cut to 32 bits: index 3 is answered by 1005 as 0x150000003 and found here as
    // 0x50000003. Gives -1 if no such wheel is connected.
    int WheelOf(uint32_t handle) const
    {
        for (int index : wheels)
            if (static_cast<uint32_t>(FirstWheelHandle + static_cast<uint64_t>(index)) == handle)
                return index;
        return -1;
    }

    std::optional<Bytes> Answer(const SimRemoteCall& call);
    Bytes AnswerIndexed(int id, int index);
    Bytes AnswerCamera(int id, SimRemoteCamera& camera, SimPayloadReader& in,
                       const SimRemoteCall& call);
    Bytes AnswerWheel(int id, int index, SimPayloadReader& in);
};

// Checks in a fixed order: known method, payload length, then index or handle. The length check
// has to come first because the answering methods read their arguments without checking that they
// are there. No value means no reply.
std::optional<Bytes> SimRemoteCameras::State::Answer(const SimRemoteCall& call)
{
    const Method* method = Find(call.methodId);
    if (method == nullptr)
        return std::nullopt;
    const Bytes& payload = call.payload;
    SimPayloadReader in(payload);

    // The exact length of the method's request, and the zero bytes a typed request ends with.
    bool layoutOk = true;
    if (method->request == Counted) {
        // The count follows the handle in 801 and the handle and two-byte option in 703. With 3
        // data bytes 703 must be 10 + 3 = 13 long; with 2 columns 801 must be 8 + 2 × 4 = 16.
        SimPayloadReader counted(payload, method->id == 703 ? 6 : 4);
        const int64_t count = counted.Int();
        // Worked out in 64 bits, since 4 × 0x40000000 would overflow an int. A payload too short
        // to hold the count fails whatever count was read, because the expected length is at least
        // 10 or 8.
        const int64_t expected = method->id == 703 ? 10 + count : 8 + 4 * count;
        layoutOk = count >= 0 && static_cast<int64_t>(payload.size()) == expected;
    } else {
        layoutOk = static_cast<int>(payload.size()) == method->request;
        const bool handleLed = method->request >= H && !IsIndexed(method->id);
        // The length must have passed before the last four bytes are looked at: on a shorter
        // payload, end() - 4 could lie before its start.
        if (layoutOk && handleLed && EndsInZeros(method->id))
            layoutOk =
                std::all_of(payload.end() - 4, payload.end(), [](uint8_t b) { return b == 0; });
    }
    if (!layoutOk) {
        service->ReportViolation(call, "layout");
        return std::nullopt;
    }

    // Held until the reply is built, so SetDevice or RemoveDevice on another thread can't destroy
    // the camera between its lookup and its use.
    std::lock_guard<std::mutex> hold(mutex);
    if (IsIndexed(method->id))
        return AnswerIndexed(method->id, in.Int());

    const uint32_t handle = in.UInt();
    // Wheel and camera handles are searched separately, so a wheel request that carries a camera's
    // handle isn't answered by that camera but falls through to the switch below.
    if (IsWheel(method->id)) {
        const int wheel = WheelOf(handle);
        if (wheel >= 0)
            return AnswerWheel(method->id, wheel, in);
    } else if (SimRemoteCamera* camera = CameraOf(handle)) {
        return AnswerCamera(method->id, *camera, in, call);
    }

    // A handle of nothing connected.
    switch (method->shape) {
        case Shape::Bool:
            // Braces make one byte of value 0, whereas the parentheses below make four bytes of 0.
            return Bytes{0};
        case Shape::Float:
        case Shape::Count:
            // Four zero bytes read as 0.0 for a Float method and as a count of 0 for a Count one.
            return Bytes(4, 0);
        case Shape::Result:
            break;
    }
    // The result is part of the layout, hence the 4 taken off: 302 gets the 1 and 20 zero bytes, a
    // plain method the 1 alone.
    return SimPayloadWriter().Int(1).Zeros(static_cast<size_t>(method->layout - 4)).Take();
}

// Answers the requests that need no connection, and makes the connections. Each case copes with a
// null device, as the index comes straight from the request.
Bytes SimRemoteCameras::State::AnswerIndexed(int id, int index)
{
    const SimRemoteDevice* device = DeviceAt(index);
    SimPayloadWriter out;
    switch (id) {
        case 101:
            return ResultOnly(3);
        case 102:
            return ResultOnly(2);
        case 201:
            // Asked of the service and not counted in the table, so a count set directly on the
            // service shows here.
            return ResultOnly(service->DeviceCount());
        case 202:
        case 203:
            return out.Byte(device && device->present).Take();
        case 204:
            return out.Byte(device && device->inUse).Take();
        case 205:
            // The leading byte tells an absent device from one whose name is empty.
            return out.Byte(device != nullptr).Text(device ? device->name : "").Take();
        case 206:
            return out.Byte(device != nullptr).Text(device ? device->serial : "").Take();
        case 207:
            return out.Byte(device && device->isCamera).Take();
        case 208:
            return out.Byte(device && device->hasFilterWheel).Take();
        case 209:
            return out.Byte(device && device->hasGuidePort).Take();
        case 211:
            if (device == nullptr || !device->isCamera)
                return ResultOnly(0);
            // Connecting twice is harmless: try_emplace leaves an existing camera alone, so its
            // settings and a running exposure survive and the same handle is answered. Connections
            // are not counted, so a single 213 ends them. The camera holds its own copy of the
            // device.
            cameras.try_emplace(index, index, *device);
            return ResultOnly(static_cast<int32_t>(HandleOf(index)));
        case 215:
            if (device == nullptr)
                return out.Int(1).Int(0).Int(0).Take();
            return out.Int(0).Int(device->vid).Int(device->pid).Take();
        case 1003:
            return out.Byte(device && device->hasFilterWheel).Take();
        case 1004:
            if (device == nullptr || !device->hasFilterWheel)
                return out.Int(1).Int(0).Text("").Take();
            return out.Int(0).Int(2).Text("Simulated filter wheel").Take();
        case 1005:
            if (device == nullptr || !device->hasFilterWheel)
                return out.UInt64(0).Take();
            // A set, so repeated connects leave one entry and one 1007 removes it.
            wheels.insert(index);
            // The handle goes out in all its 64 bits, unlike the int32 of 211.
            return out.UInt64(FirstWheelHandle + static_cast<uint64_t>(index)).Take();
    }
    // Each indexed row has a case above; a row added without one would get an empty reply, not a
    // missing one.
    return {};
}

// Runs with the mutex held and `in` standing just behind the handle. Cases must read their
// arguments in payload order, as each read moves the reader on.
Bytes SimRemoteCameras::State::AnswerCamera(int id, SimRemoteCamera& camera, SimPayloadReader& in,
                                            const SimRemoteCall&)
{
    const SimRemoteDevice& device = camera.Device();
    // Taken once, so that one request sees the exposure at a single instant.
    const auto now = Clock::now();
    SimPayloadWriter out;
    auto ok = [] { return ResultOnly(0); };
    switch (id) {
        case 212:
            return Bytes{1};
        case 213:
            // `device` refers into the camera and dangles after this as well, so the reply may use
            // neither.
            cameras.erase(camera.Index());   // camera is gone from here on
            return Bytes{1};
        case 301:
            return out.Int(0).Int(0).Int(1000 + camera.Index()).Take();
        case 302:
            return out.Int(0)
                .Int(1)
                .Int(device.width)
                .Int(device.height)
                .Int(device.width)
                .Int(device.height)
                .Take();
        case 303:
            return Properties(device);
        case 304:
            return out.Int(0).Int(2).Take();
        case 401: {
            const int x = in.Int();
            const int y = in.Int();
            // Both values are checked before either is stored, so a refused request changes
            // nothing.
            if (x < 1 || x > SimRemoteCamera::MaxBin || y < 1 || y > SimRemoteCamera::MaxBin)
                return ResultOnly(1);
            camera.binX = x;
            camera.binY = y;
            return ok();
        }
        case 402:
            return out.Int(0).Int(camera.binX).Int(camera.binY).Take();
        case 403:
            return out.Int(0).Int(SimRemoteCamera::MaxBin).Int(SimRemoteCamera::MaxBin).Take();
        case 404:
            return out.Int(0)
                .Int(camera.subX)
                .Int(camera.subY)
                .Int(camera.subWidth)
                .Int(camera.subHeight)
                .Take();
        case 405: {
            // Declarators are evaluated left to right, so the ints are read in payload order. The
            // 64-bit type keeps x + w from overflowing: x = 2147483647 with w = 1 gives
            // 2147483648, which is refused as wider than the device.
            const int64_t x = in.Int(), y = in.Int(), w = in.Int(), h = in.Int();
            if (x < 0 || y < 0 || w < 1 || h < 1 || x + w > device.width || y + h > device.height)
                return ResultOnly(1);
            camera.subX = static_cast<int>(x);
            camera.subY = static_cast<int>(y);
            camera.subWidth = static_cast<int>(w);
            camera.subHeight = static_cast<int>(h);
            return ok();
        }
        case 406:
            camera.subX = in.Int();
            camera.subY = in.Int();
            return ok();
        case 407:
            camera.subWidth = in.Int();
            camera.subHeight = in.Int();
            return ok();
        case 408:
            // A non-zero byte becomes true here and in the other switches, so 411 sent with 7
            // makes 410 answer 1.
            camera.subSample = in.Byte();
            return ok();
        case 409:
            return Bytes{1};
        case 410:
            return Bytes{camera.continuous};
        case 411:
            camera.continuous = in.Byte();
            return ok();
        case 412:
            return Bytes{camera.dark};
        case 413:
            camera.dark = in.Byte();
            return ok();
        case 414:
            camera.preview = in.Byte();
            return ok();
        case 415:
            camera.autoBlack = in.Byte();
            return ok();
        case 416:
            camera.precharge = in.Int();
            return ok();
        case 417:
            camera.eightBit = in.Byte();
            return ok();
        case 418:
            return out.Int(0).Byte(camera.eightBit).Take();
        case 419:
            camera.overlappedValid = true;
            return ok();
        case 420:
            return Bytes{camera.overlappedValid};
        case 421:
            camera.overlappedSeconds = in.Float();
            return ok();
        case 422:
            camera.triggered = in.Byte();
            return ok();
        case 423:
            return ResultOnly(camera.processing);
        case 424:
            camera.processing = in.Int();
            return ok();
        case 501:
        case 502: {
            // 501 brings seconds as a float, 502 whole milliseconds. Adding 0.5 before the cast
            // rounds to the nearest: 1.2346 s becomes 1235.1 and then 1235 ms.
            const int ms = id == 501 ? static_cast<int>(in.Float() * 1000.0f + 0.5f) : in.Int();
            // Start refuses unless the camera is idle, and the client then gets 7 while the
            // running exposure goes on.
            return ResultOnly(camera.Start(ms, now) ? 0 : 7);
        }
        case 503:
            camera.Abort(now);
            return ok();
        case 504:
            camera.Stop(now);
            return ok();
        case 505:
            return Bytes{camera.ImageReady(now)};
        case 506:
            return ResultOnly(camera.State(now));
        case 507:
            return out.Float(camera.SecondsRemaining(now)).Take();
        case 508:
            // No steps in between: 0 until the image is ready, then 100.
            return ResultOnly(camera.ImageReady(now) ? 100 : 0);
        case 509: {
            const SimRemoteCamera::Geometry g = camera.ImageGeometry();
            return out.Int(0)
                .Int(g.x)
                .Int(g.y)
                .Int(g.width)
                .Int(g.height)
                .Int(g.binX)
                .Int(g.binY)
                .Take();
        }
        case 510:
            // The shared pointer returned by Image lives to the end of this statement, which keeps
            // the pixels alive while the reply is written.
            return out.Bytes(*camera.Image()).Take();
        case 511:
            return out.Float(camera.LastSeconds()).Take();
        case 512:
            return out.Text(StartTimeText(camera)).Take();
        case 513:
            return ResultOnly(camera.StartMilliseconds());
        case 514:
            // Acknowledged with nothing stored; 1504 and 1705 do the same.
            return ok();
        case 601:
            camera.amplifier = in.Byte();
            return ok();
        case 602:
            return Bytes{camera.amplifierSwitched};
        case 603:
            camera.amplifierSwitched = in.Byte();
            return ok();
        case 701:
            return Bytes{camera.options.count(in.UShort()) > 0};
        case 702: {
            const uint16_t option = in.UShort();
            const int size = in.Int();
            // Looked up with find, because operator[] would create an empty option and 701 would
            // then report it as present.
            auto found = camera.options.find(option);
            if (found == camera.options.end())
                return ResultOnly(5);
            // Answers at most what is stored. With 6 bytes stored, a size of 4 gives 4 bytes and
            // 10 gives 6. A negative size counts as 0; cast directly it would turn into a huge
            // number and give everything.
            const size_t keep =
                std::min(found->second.size(), static_cast<size_t>(std::max(0, size)));
            return out.Int(0)
                .Bytes(
                    Bytes(found->second.begin(), found->second.begin() + static_cast<long>(keep)))
                .Take();
        }
        case 703: {
            const uint16_t option = in.UShort();
            const int count = in.Int();
            // Answer has matched the count with the payload length, so it is not negative and the
            // bytes are there. A value stored earlier is replaced, and a count of 0 stores an
            // empty value that 701 still finds.
            camera.options[option] = in.Bytes(static_cast<size_t>(count));
            return ok();
        }
        case 801: {
            const int count = in.Int();
            // The new list replaces the old one. The loop stays inside the payload because Answer
            // has checked 8 + 4 × count.
            camera.columns.clear();
            for (int i = 0; i < count; ++i)
                camera.columns.push_back(in.Int());
            return ok();
        }
        case 802: {
            // The reply grows with the list: 2 columns make 4 + 4 + 8 = 16 bytes. The 8 in the
            // command table is the length with no columns.
            out.Int(0).Int(static_cast<int32_t>(camera.columns.size()));
            for (int32_t column : camera.columns)
                out.Int(column);
            return out.Take();
        }
        case 803:
            camera.columns.clear();
            return ok();
        case 804:
            camera.fixColumns = in.Byte();
            return ok();
        case 805:
            return out.Int(0).Byte(camera.fixColumns).Take();
        case 806:
            return out.Int(0).Byte(true).Take();
        case 1001:
            // This position belongs to the camera handle and is set by 1002. It is separate from
            // wheelPositions, which 1010 and 1011 use through a wheel handle.
            return out.Int(0)
                .Int(device.hasFilterWheel ? 5 : 0)
                .Int(0)
                .Int(camera.wheelPosition)
                .Int(camera.wheelPosition)
                .Take();
        case 1002:
            camera.wheelPosition = in.Int();
            return ok();
        case 1201: {
            // Reduces the byte to 0 or 1, which keeps the index inside the two-element gain and
            // offset arrays.
            const int which = in.Byte() ? 1 : 0;
            return out.Int(0).Int(camera.gain[which]).Int(camera.offset[which]).Take();
        }
        case 1202: {
            const int which = in.Byte() ? 1 : 0;
            camera.gain[which] = in.Int();
            camera.offset[which] = in.Int();
            return ok();
        }
        case 1301:
            return out.Int(0).Int(camera.gpioDirection).Int(camera.gpioValues).Take();
        case 1302:
            camera.gpioDirection = in.Int();
            return ok();
        case 1303:
            camera.gpioValues = in.Int();
            return ok();
        case 1401:
        case 1403:
            // For 1403 just the first of its two ints is stored; the second is left unread.
            camera.guideDirection = in.Int();
            return ok();
        case 1402:
            camera.guidePort = in.Int();
            return ok();
        case 1404:
            camera.guideDirection = 0;
            return ok();
        case 1405:
            camera.stopGuidingBeforeDownload = in.Byte();
            return ok();
        case 1501:
            return out.Int(0).Int(camera.aperture).Take();
        case 1502:
            return out.Int(0).Int(camera.focus).Take();
        case 1503:
            return out.Int(0).Int(0).Int(100).Int(0).Int(1000).Take();
        case 1504:
            return ok();
        case 1505:
            camera.aperture = in.Int();
            return ok();
        case 1506:
            camera.focus = in.Int();
            return ok();
        case 1601:
        case 1604:
            return out.Int(0).Byte(true).Take();
        case 1602:
        case 1603:
            camera.shutterOpen = id == 1602;
            return ok();
        case 1605:
            return out.Int(0).Int(camera.shutterSpeed).Take();
        case 1606:
            camera.shutterSpeed = in.Int();
            return ok();
        case 1701: {
            const int sensor = in.Int();
            // Each sensor number gives its own value, so answers for different sensors can be told
            // apart: a set point of -10 answers -8 for sensor 2. A new set point shows at once.
            return out.Int(0).Int(camera.coolingSetPoint + sensor).Take();
        }
        case 1702:
            camera.coolingSetPoint = in.Int();
            return ok();
        case 1703:
            camera.coolingPower = in.Int();
            return ok();
        case 1704:
            return out.Int(0)
                .Int(0x10)
                .Int(camera.coolingPower)
                .Int(-50)
                .Int(50)
                .Int(camera.coolingSetPoint)
                .Take();
        case 1705:
            return ok();
        case 1706:
            return out.Int(0).Int(camera.windowHeater).Take();
        case 1707:
            camera.windowHeater = in.Int();
            return ok();
    }
    // Each camera row has a case above. A row added without one would be answered with a bare
    // result 0, even if its layout is longer.
    return ok();
}

// Runs with the mutex held, for an index that WheelOf has found connected.
Bytes SimRemoteCameras::State::AnswerWheel(int id, int index, SimPayloadReader& in)
{
    SimPayloadWriter out;
    switch (id) {
        case 1006:
            return Bytes{1};
        case 1007:
            wheels.erase(index);
            return ResultOnly(0);
        case 1008:
            return out.Int(0).Int(2).Text("Simulated filter wheel").Take();
        case 1009:
            return out.Int(0).Int(5).Take();
        case 1010:
            wheelPositions[index] = in.Int();
            return ResultOnly(0);
        case 1011:
            // operator[] gives 0 for a wheel whose position was never set.
            return out.Int(0).Int(wheelPositions[index]).Byte(false).Take();
    }
    return ResultOnly(0);
}

SimRemoteCameras::SimRemoteCameras(SimRemoteService& service)
    : service_(service), state_(std::make_shared<State>())
{
    // Must come before the handlers are installed, since a request may arrive as soon as the first
    // one is.
    state_->service = &service;
    std::shared_ptr<State> state = state_;
    for (const Method& method : CommandTable)
        service.SetHandler(method.id,
                           [state](const SimRemoteCall& call) { return state->Answer(call); });
}

SimRemoteCameras::~SimRemoteCameras()
{
    // Clears each id of the table, including one whose handler someone has replaced since
    // construction.
    for (const Method& method : CommandTable)
        service_.SetHandler(method.id, nullptr);
}

void SimRemoteCameras::SetDevice(int index, SimRemoteDevice device)
{
    if (index < 0 || index >= MaxDevices)
        return;
    // Keeps at least one pixel each way: a width of 0 is stored as 1, and Device then returns 1.
    device.width = std::clamp(device.width, 1, SimRemoteDevice::MaxWidth);
    device.height = std::clamp(device.height, 1, SimRemoteDevice::MaxHeight);
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        state_->devices[static_cast<size_t>(index)] = std::move(device);
        // Done under the same lock as the replacement. CameraOf takes handles from the table, so a
        // camera left behind would answer to the new device's handle with the old device's data.
        state_->cameras.erase(index);
        state_->wheels.erase(index);
    }
    PublishCount();
}

void SimRemoteCameras::RemoveDevice(int index)
{
    // An ignored index skips PublishCount as well, so a count set directly on the service stays.
    // Removing from an empty slot does publish.
    if (index < 0 || index >= MaxDevices)
        return;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        state_->devices[static_cast<size_t>(index)].reset();
        state_->cameras.erase(index);
        state_->wheels.erase(index);
    }
    PublishCount();
}

// Returns a copy taken under the mutex, so the caller can keep it while the table changes.
std::optional<SimRemoteDevice> SimRemoteCameras::Device(int index) const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    const SimRemoteDevice* device = state_->DeviceAt(index);
    return device ? std::optional<SimRemoteDevice>(*device) : std::nullopt;
}

// Needs no connection and no device: an empty slot gives the handle derived from its index. 0
// means the index is out of range.
uint32_t SimRemoteCameras::HandleOf(int index) const
{
    if (index < 0 || index >= MaxDevices)
        return 0;
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->HandleOf(index);
}

// Takes the mutex itself, which is why SetDevice and RemoveDevice close their lock scope before
// the call; with the mutex still held it would deadlock.
void SimRemoteCameras::PublishCount()
{
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(state_->mutex);
        for (const auto& device : state_->devices)
            count += device ? 1 : 0;
    }
    // Called after the lock is released, so the service isn't entered here with the mutex held.
    service_.SetDeviceCount(count);
}

// Built on the first call in table order. The function-local static is initialised once even if
// several threads call together, and the reference stays valid afterwards.
const std::vector<int>& SimRemoteCameras::Methods()
{
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        for (const Method& method : CommandTable)
            all.push_back(method.id);
        return all;
    }();
    return ids;
}

}   // namespace VexaSim
