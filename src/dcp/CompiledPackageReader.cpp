/*
 * Reads a compiled package by choosing one of three form readers from its first four bytes. The
 * signature and version are settled first, then the chosen reader fills the same DcpContents, and
 * a refusal comes back with the signature put before its reason. The accessors of DcpContents
 * decode the stored header on demand, and some depend on the version set here. Bytes in memory
 * take the same path through a stream laid over them.
 */
#include "dcp/CompiledPackageReader.h"

#include "dcp/CountedDcpReader.h"
#include "dcp/ExtendedDcpReader.h"
#include "dcp/FirstFormDcpReader.h"

#include "util/AsciiText.h"

#include <utility>

namespace quillon {

using namespace dcp_detail;

namespace {

// A header field; the header is always whole (zeros where the file ended).
template <class T>
T field(const DcpHeader& h, size_t off)
{
    return ByteView(h.data(), h.size()).read<T>(off).value_or(T{});
}

// The forms a signature names.
enum class DcpForm { First, Counted, Extended, Unknown };

DcpForm formOf(std::string_view sig)
{
    // A file too short for a signature goes to the first form, whose layout checks then decide on
    // it.
    if (sig.size() < 4)
        return DcpForm::First;
    if (sig == "PKX0" || sig == "PKX1")
        return DcpForm::Extended;
    // PKX0 and PKX1 were taken above, so this catches the likes of PKX2.
    if (sig.substr(0, 3) == "PKX")
        return DcpForm::Unknown;
    if (sig.substr(0, 3) != "PKG")
        return DcpForm::First;
    if (sig[3] >= '4' && sig[3] <= '9')
        return DcpForm::Counted;
    // PKG0 to PKG3 are the first form, while PKGA is unknown.
    return sig[3] >= '0' && sig[3] <= '3' ? DcpForm::First : DcpForm::Unknown;
}

// A signature as it can be shown: printable ASCII as it is, any other byte
// as \xNN.
std::string signatureText(std::string_view sig)
{
    std::string out;
    for (char c : sig) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x20 && b < 0x7F)
            out += c;
        else
            appendByteEscape(out, b);
    }
    return out;
}

} // namespace

uint32_t DcpContents::imageBase() const
{
    return field<uint32_t>(header, DcpImageBaseAt);
}

uint8_t DcpContents::buildByte() const
{
    return header[DcpBuildByteAt];
}

bool DcpContents::neverBuild() const
{
    // The build byte at 29 cannot serve here, because in the extended form it lies inside the
    // library name length at 28 to 31.
    if (version == DcpExtendedVersion)
        return (field<uint32_t>(header, DcpExtendedFlagsAt) & 1) != 0;
    return buildByte() != 0;
}

bool DcpContents::utf8Names() const
{
    return version == 9 || (version == DcpExtendedVersion && unitFormat >= ExtendedUtf8Format);
}

Result<DcpContents> readDcpStream(ByteStream& stream)
{
    DcpContents out;
    stream.seek(DcpSignatureAt);
    stream.load(4);
    const std::string_view sig = stream.rest().substr(0, 4);
    const DcpForm form = formOf(sig);
    // A first-form file without "PKG" keeps an empty signature, since its first bytes are
    // arbitrary. PKG2 is recorded but gets version 3, and PKG7 gets 7.
    if (sig.size() == 4 && (form != DcpForm::First || sig.substr(0, 3) == "PKG")) {
        out.signature = std::string(sig);
        out.version = form == DcpForm::Extended        ? DcpExtendedVersion
                      : sig[3] >= '4' && sig[3] <= '9' ? sig[3] - '0'
                                                       : 3;
    }
    // This must precede the dispatch, whose last branch would hand an unknown form to the counted
    // reader.
    if (form == DcpForm::Unknown)
        return Failure(ErrorKind::Unsupported, "signature " + signatureText(out.signature));
    const Status read = form == DcpForm::First      ? readFirstForm(stream, out)
                        : form == DcpForm::Extended ? readExtendedForm(stream, out)
                                                    : readCountedForm(stream, out.version, out);
    if (read)
        return out;
    // Whatever the reader had filled in is dropped; only the reason is extended.
    Failure refusal = read.failure();
    if (!out.signature.empty())
        refusal.what = "signature " + signatureText(out.signature) + ": " + refusal.what;
    return refusal;
}

Result<DcpContents> readDcpBytes(std::string_view bytes)
{
    ByteStream stream(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return readDcpStream(stream);
}

} // namespace quillon
