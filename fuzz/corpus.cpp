// Writes the fuzz targets' corpus from the bench's own frames and the virtual modules'
// replies: rxfuzzcorpus DIR (the repository's fuzz/corpus). Each file is one input.
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <memory>

#include "link/frames.h"
#include "sim/models.h"
#include "sim/module.h"
#include "sim/singlephase.h"
#include "testwin/singlephase.h"
#include "tickinput.h"

namespace {

// Builds seed inputs in memory and writes each to its own file, in a subdirectory named after the
// fuzz target that reads it. main sets the root directory first, since every write resolves its
// path against it, then calls one function per target. The decode seeds come from simulated
// modules that are polled and answer, so their replies follow the simulation rather than fixed
// bytes.
QDir g_root;
int g_written = 0;

// Creates the target's subdirectory if needed and replaces a file of the same name, so a second
// run refreshes the corpus; files under other names stay. A failed open or a short write ends the
// program through qFatal, so the count covers only files that passed both checks.
void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    g_root.mkpath(target);
    QFile f(g_root.filePath(target + '/' + name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(f.fileName()));
    ++g_written;
}

// One model code both names the module and selects its behaviour, so the two cannot disagree.
std::unique_ptr<rx::sim::Module> module(std::uint8_t address, const char* model)
{
    return std::make_unique<rx::sim::Module>(address, model, rx::sim::makeBehaviour(model));
}

// The texts an operator types or a window shows, and the answers given to the questions.
void codec()
{
    // Each input is the measured text, the rated text, then answer bytes: RRI offers Retry, Retry,
    // Ignore. In "registers" the first 16 bytes are the two lines and an I; with the 14 bytes from
    // hex that leaves 15, which the target reads both as answers and as register data.
    const struct {
        const char* name;
        QByteArray input;
    } inputs[] = {
        {"class", "100\n100\n"},
        {"box_text", "+220.0000\n220\n"},
        {"outside_class", "99.9\n100\n"},
        {"edge_0.9", "51.93\n57.7\n"},
        {"edge_0.9993", "599.58\n600\n"},
        {"marked", "98.7超标\n100\n"},
        {"low_retry_ignore", "80\n100\nRRI"},
        {"high_abort", "120\n100\nA"},
        {"zero_ignore", "0\n100\nI"},
        {"exponent", "1.5E-07\n5e3\n"},
        {"ratio_texts", "-.5\n .725\n"},
        {"registers", QByteArray("-0.7071\n49.998\nI", 16) + QByteArray::fromHex("27100D054000800000000E10C305")},
    };
    for (const auto& i : inputs)
        write("codec", i.name, i.input);
}

void settings()
{
    // Only the file name has its commas replaced: 9600,n,8,1 is stored unchanged in 9600_n_8_1.
    for (const char* s : {"9600,n,8,1", "19200,e,8,1.5", "4800,E,8,2", "1200,o,7,1", "57600,s,8,2", "2400,m,4,1.5"})
        write("settings", QString::fromLatin1(s).replace(',', '_'), s);
    write("settings", "blanks_and_upper_case", " 9600 , N , 8 , 1 ");
}

void portmap()
{
    write("portmap", "demo", "--demo");
    write("portmap", "com", "--com\n1=/dev/ttyS0");
    write("portmap", "com_equals", "--com=2=/dev/pts/3\n--demo");
    write("portmap", "by_id", "--com\n4=/dev/serial/by-id/usb-0403_6001-if00-port0\n--com\n1=/dev/ttyUSB1");
}

// Requests as the bench sends them; the first byte says how they arrive (see fuzz_framer.cpp).
void framer()
{
    const QByteArray poll = rx::pollFrame(1, rx::kSinglePhaseRegisters);
    const QByteArray requests[] = {
        poll,
        rx::scanFrame(0x26),
        rx::configFrame(5, 9, 6),
        rx::energyClearFrame(1),
        rx::shortPrivateFrame(1, rx::sim::kCurrentZero),
        rx::longPrivateFrame(1, rx::sim::kRatedVoltage, 0x40, 0x10, 0x66),
        rx::textFrame(0x1F),
    };
    // Matched to requests by position, so a request added or moved there needs the same change
    // here.
    const char* names[] = {"poll", "scan", "config", "energy_clear", "short_private", "long_private", "text"};
    int n = 0;
    QByteArray burst;
    for (const QByteArray& r : requests) {
        write("framer", names[n++], char(0x1F) + r); // in one read, no gap
        // Adds the bare request, without its leading byte, so that one byte at the front governs
        // the whole burst.
        burst += r;
    }
    write("framer", "burst_bytewise", char(0x00) + burst);               // a byte a read
    write("framer", "burst_reads_of_8_gaps", char(0x20 | 0x07) + burst); // a gap after each read
    QByteArray badCrc = poll;
    // Flipping every bit of the last byte of the 8-byte poll guarantees a wrong CRC. The untouched
    // poll that follows puts a valid request right behind the bad one.
    badCrc[7] = char(badCrc[7] ^ 0xFF);
    write("framer", "bad_crc_then_poll", char(0x1F) + badCrc + poll);
}

// Real replies to the polls of every model, as decode inputs with typical window states.
void decode()
{
    struct Model {
        std::uint8_t address;
        const char* code;
        int registers;
    };
    const Model models[] = {{1, "W247", 10}, {2, "W647", 12}, {3, "W847", 14}, {4, "W947", 17},
                            {5, "L247", 1},  {6, "Q657", 3},  {7, "N247", 1},  {8, "D905", 1}};
    // One simulated clock for all modules, advanced before each answer and never set back: the
    // first poll is answered at 11, the second at 12.
    double seconds = 10;
    for (const Model& m : models) {
        auto mod = module(m.address, m.code);
        rx::TickInput t;
        t.address = m.address;
        t.text1 = QStringLiteral("220");
        t.text2 = QStringLiteral("5");
        t.reply = mod->answer(rx::pollFrame(m.address, std::uint16_t(m.registers)), seconds += 1);
        const QString base = QString::fromLatin1(m.code).toLower();
        write("decode", base + "_plain", rxfuzz::tickInputBytes(t));
        t.autoCheck = true;
        // Skips the three bytes ahead of the data and drops the CRC: 10 registers give 20 bytes
        // from offset 3. It must run before the next answer overwrites t.reply, so that the second
        // input carries the first reply's data as its previous data.
        t.lastReplyData = t.reply.mid(3, 2 * m.registers);
        t.reply = mod->answer(rx::pollFrame(m.address, std::uint16_t(m.registers)), seconds += 1);
        write("decode", base + "_auto", rxfuzz::tickInputBytes(t));
    }

    // The single-phase module through its linearity and phase points.
    struct Signal {
        double voltage, current, phaseDeg, frequencyHz;
    };
    // The numbered names give voltage in percent and phase in degrees: w247_50_30 is 0.5 at 30
    // degrees. Current and frequency show only in the fields.
    const struct {
        const char* name;
        Signal signal;
    } applied[] = {
        {"w247_100_0", {1.0, 1.0, 0, 50}},        {"w247_50_30", {0.5, 0.7, 30, 49.05}},
        {"w247_20_60", {0.2, 0.2, 60, 50.2}},     {"w247_0_0", {0, 0, 0, 0}},
        {"w247_100_135", {1.0, 0.05, 135, 61.5}}, {"w247_100_225", {1.0, 0.1, 225, 48.9}},
        {"w247_100_315", {1.0, 0.5, 315, 50}},    {"w247_over", {1.5, 1.2, 45, 65.5}},
        {"w247_negative", {-0.5, -0.3, 180, 50}},
    };
    for (const auto& s : applied) {
        // A new module for each signal keeps state from one point out of the next; the signal must
        // be set before the poll that reads it.
        auto mod = module(1, "W247");
        mod->behaviourAs<rx::sim::SinglePhase>()->signal =
            rx::sim::PowerSignal::balanced(s.signal.voltage, s.signal.current, s.signal.phaseDeg, s.signal.frequencyHz);
        rx::TickInput t;
        t.address = 1;
        t.autoCheck = true;
        t.text1 = QStringLiteral("1");
        t.text2 = QStringLiteral("1");
        t.reply = mod->answer(rx::pollFrame(1, rx::kSinglePhaseRegisters), seconds += 60);
        write("decode", s.name, rxfuzz::tickInputBytes(t));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: rxfuzzcorpus DIR\n";
        return 2;
    }
    g_root = QDir(QString::fromLocal8Bit(argv[1]));
    codec();
    settings();
    portmap();
    framer();
    decode();
    // The count is 58 for a full run: 12 codec, 7 settings, 4 portmap, 10 framer and 25 decode
    // files.
    QTextStream(stdout) << g_written << " files in " << g_root.absolutePath() << '\n';
    return 0;
}
