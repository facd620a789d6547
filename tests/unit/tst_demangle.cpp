// Mangled export names: declarations of both schemes, the split into owner
// segments, member and kind, the unit match, and names that are damaged or
// cut short.

#include "names/MangledName.h"

#include <QTest>

#include <memory>
#include <string>
#include <vector>

using namespace quillon;

namespace {

// Takes the length from the view, since a string_view need not end in a NUL byte. Decoding as
// UTF-8 matters for the row with non-ASCII names, whose bytes must compare equal to the expected
// QString.
QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Turns the enum into the word used in the kind column, so a failed comparison prints readable
// text. The switch has no default, which lets a compiler warn about an enumerator that lacks a
// case.
QString kindText(MangledKind k)
{
    switch (k) {
    case MangledKind::None:
        return QStringLiteral("none");
    case MangledKind::Routine:
        return QStringLiteral("routine");
    case MangledKind::Data:
        return QStringLiteral("data");
    case MangledKind::Constructor:
        return QStringLiteral("constructor");
    case MangledKind::Destructor:
        return QStringLiteral("destructor");
    case MangledKind::Operator:
        return QStringLiteral("operator");
    case MangledKind::CompilerRoutine:
        return QStringLiteral("compiler");
    case MangledKind::TypeInfo:
        return QStringLiteral("typeinfo");
    case MangledKind::VirtualTable:
        return QStringLiteral("vtable");
    case MangledKind::Other:
        return QStringLiteral("other");
    }
    // Reached only for a value outside the listed enumerators. The empty text matches no row,
    // because the rows of split_data each name a kind.
    return {};
}

QString conventionText(CallingConvention c)
{
    switch (c) {
    case CallingConvention::None:
        // An empty string stands for no convention. It compares equal to the "" in the rows, since
        // QString's == treats null and empty strings alike.
        return {};
    case CallingConvention::Register:
        return QStringLiteral("register");
    case CallingConvention::Stdcall:
        return QStringLiteral("stdcall");
    case CallingConvention::Cdecl:
        return QStringLiteral("cdecl");
    case CallingConvention::Pascal:
        return QStringLiteral("pascal");
    }
    return {};
}

// A copy of the first `len` bytes in a buffer of exactly that size, so that
// AddressSanitizer sees a read past the name.
struct ExactBuffer {
    // Owns the copy, so views from view() are valid only while this object lives.
    std::unique_ptr<char[]> bytes;
    size_t size;
    // The caller must keep len within s.size(), as the copy does not check it. For len 0 one byte
    // is allocated but size stays 0, so view() is empty. The allocation uses the parameter len
    // rather than the member size, which is initialised after bytes.
    ExactBuffer(std::string_view s, size_t len) : bytes(new char[len ? len : 1]), size(len)
    {
        std::copy_n(s.data(), len, bytes.get());
    }
    std::string_view view() const { return {bytes.get(), size}; }
};

// Compares addresses, not text, so it also shows that a view points into the input rather than at
// a copy. In a 10-byte name, a view at offset 4 with 6 bytes passes (4 + 6 = 10) and one with 7
// bytes fails. An empty view passes first, because its data pointer may be null.
bool within(std::string_view inner, std::string_view outer)
{
    return inner.empty() ||
           (inner.data() >= outer.data() && inner.data() + inner.size() <= outer.data() + outer.size());
}

} // namespace

// Qt Test finds the private slots through moc and runs a test once for each row that the slot of
// the same name plus _data has filled. Column names and types there must match the QFETCH lines.
// Some names appear in both the rendering tables and the split tables on purpose: rendering reads
// the whole signature while the split leaves it raw, so the two may disagree about the same bytes.
class TestDemangle : public QObject {
    Q_OBJECT
private slots:
    // The full column is the whole rendered declaration, with return type, convention and owner.
    // The member column is the tail that starts at the member name, and it is empty where the name
    // has no member or none can be told apart.
    void declarations_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("member");

        // QByteArray(name) measures up to the first NUL, so this helper cannot carry a name with
        // an embedded NUL. Expected text is read as UTF-8 for the non-ASCII row.
        const auto row = [](const char* tag, const char* name, const char* full, const char* member) {
            QTest::newRow(tag) << QByteArray(name) << QString::fromUtf8(full) << QString::fromUtf8(member);
        };
        // The examples of the name scheme.
        row("int", "@Grids@TCustomGrid@InvalidateCol$qqri", "__fastcall Grids::TCustomGrid::InvalidateCol(int)",
            "InvalidateCol(int)");
        // t1 repeats the whole first parameter, so after ri (int&) it yields int& again, not int.
        row("back reference", "@Extctrls@TCustomControlBar@CanAutoSize$qqrrit1",
            "__fastcall Extctrls::TCustomControlBar::CanAutoSize(int&, int&)", "CanAutoSize(int&, int&)");
        // The number is the byte length of the qualified name, with the @ counted: System (6) + @
        // (1) + AnsiString (10) = 17.
        row("const named", "@Forms@TApplication@SetTitle$qqrx17System@AnsiString",
            "__fastcall Forms::TApplication::SetTitle(const System::AnsiString)", "SetTitle(const System::AnsiString)");
        row("enum", "@Themes@TThemeServices@GetElementDetails$qqr25Themes@TThemedExplorerBar",
            "__fastcall Themes::TThemeServices::GetElementDetails(Themes::TThemedExplorerBar)",
            "GetElementDetails(Themes::TThemedExplorerBar)");
        // A template's length covers its arguments and both % signs. The 47 bytes here are System@
        // (7), % (1), DelphiInterface (15), $ (1), the digits 20 (2), the 20-byte name and the
        // closing %.
        row("template argument",
            "@Sqlexpr@TSQLConnection@SQLError$qqrus25Sqlexpr@TSQLExceptionTypex47System@%DelphiInterface$"
            "20Dbxpress@ISQLCommand%",
            "__fastcall Sqlexpr::TSQLConnection::SQLError(unsigned short, Sqlexpr::TSQLExceptionType, const "
            "System::DelphiInterface<Dbxpress::ISQLCommand>)",
            "SQLError(unsigned short, Sqlexpr::TSQLExceptionType, const "
            "System::DelphiInterface<Dbxpress::ISQLCommand>)");
        row("dotted unit routine", "@System@Sysutils@IncludeTrailingPathDelimiter$qqrx20System@UnicodeString",
            "__fastcall System::Sysutils::IncludeTrailingPathDelimiter(const System::UnicodeString)",
            "IncludeTrailingPathDelimiter(const System::UnicodeString)");
        // Prefixes apply from the outside in: r then x means a reference to a const type, so const
        // belongs to TPoint.
        row("const reference", "@Forms@TApplication@ActivateHint$qqrrx12Types@TPoint",
            "__fastcall Forms::TApplication::ActivateHint(const Types::TPoint&)", "ActivateHint(const Types::TPoint&)");
        // A lone v means an empty list and prints as (), not as (void).
        row("no parameters", "@Forms@TForm@Show$qqrv", "__fastcall Forms::TForm::Show()", "Show()");

        // Members of their own kind.
        row("constructor", "@Forms@TForm@$bctr$qqrp18Classes@TComponent",
            "__fastcall Forms::TForm::TForm(Classes::TComponent*)", "TForm(Classes::TComponent*)");
        row("destructor", "@Forms@TForm@$bdtr$qqrv", "__fastcall Forms::TForm::~TForm()", "~TForm()");
        // The type after the second $ is the result: o gives bool. It leads the full text but
        // stays out of the member text.
        row("operator with result", "@Types@TPoint@$beql$qqrrx12Types@TPoint$o",
            "bool __fastcall Types::TPoint::operator==(const Types::TPoint&)", "operator==(const Types::TPoint&)");
        // Here q is followed directly by the parameter ui, so no convention is printed; $pv adds
        // the void* result.
        row("operator new", "@Unit@TPool@$bnew$qui$pv", "void* Unit::TPool::operator new(unsigned int)",
            "operator new(unsigned int)");
        // An operator code that is not recognised still renders, with the raw code kept after the
        // word operator, instead of rejecting the whole name.
        row("unknown operator code", "@Unit@TThing@$bzzz$qqrv", "__fastcall Unit::TThing::operator $bzzz()",
            "operator $bzzz()");
        // The owner keeps its arguments, <int>, while the constructor's own name drops them.
        row("constructor of a template", "@System@%DynamicArray$i%@$bctr$qqrv",
            "__fastcall System::DynamicArray<int>::DynamicArray()", "DynamicArray()");
        row("type information", "@$xp$11Forms@TForm", "type information for Forms::TForm", "");
        row("type information of a template", "@$xp$38Generics@%TPair$ix17System@AnsiString%",
            "type information for Generics::TPair<int, const System::AnsiString>", "");
        row("type information of a pointer", "@$xp$p14System@TObject", "type information for System::TObject*", "");
        // A trailing @ with nothing after it marks the table of the class named before it.
        row("virtual method table", "@Forms@TApplication@", "virtual method table for Forms::TApplication", "");
        // The doubled @ makes the second one part of the member name, so it remains visible in the
        // output.
        row("compiler routine", "@Vclx@@PackageUnload$qqrv", "__fastcall Vclx::@PackageUnload()", "@PackageUnload()");
        // Without a signature no parentheses are printed, since nothing is known about parameters.
        row("compiler routine without signature", "@Vclx@@PackageUnload", "Vclx::@PackageUnload", "@PackageUnload");
        row("variable", "@Forms@Application", "Forms::Application", "Application");
        row("dotted unit method", "@System@Classes@TList@Add$qqrpv", "__fastcall System::Classes::TList::Add(void*)",
            "Add(void*)");
        // The literals are split after the hex escapes because a hex escape takes in as many hex
        // digits as follow. Joined up, the a, d and e of "ade" and the f's of "ffne" would be read
        // as part of the escape.
        row("non-ASCII names",
            "@Einheit@TFa\xc3\xa7"
            "ade@\xc3\x96"
            "ffne$qqrv",
            "__fastcall Einheit::TFa\xc3\xa7"
            "ade::\xc3\x96"
            "ffne()",
            "\xc3\x96"
            "ffne()");

        // Conventions and types.
        row("stdcall", "@Unit@F$qqsi", "__stdcall Unit::F(int)", "F(int)");
        row("cdecl", "@Unit@F$qqci", "__cdecl Unit::F(int)", "F(int)");
        row("pascal", "@Unit@F$qqpi", "__pascal Unit::F(int)", "F(int)");
        row("no convention", "@Unit@F$qi", "Unit::F(int)", "F(int)");
        row("return type", "@Sysutils@Now$qqrv$d", "double __fastcall Sysutils::Now()", "Now()");
        // One letter per parameter, in the order of the expected list: c, b, s, i, l, j, f, d, g,
        // o.
        row("base types", "@U@F$qqrcbsiljfdgo",
            "__fastcall U::F(char, wchar_t, short, int, long, __int64, float, double, long double, bool)",
            "F(char, wchar_t, short, int, long, __int64, float, double, long double, bool)");
        // The u prefix applies to the single type after it, and z marks the explicitly signed
        // char, which is distinct from plain char.
        row("signedness", "@U@F$qqrucusuiulujzc",
            "__fastcall U::F(unsigned char, unsigned short, unsigned int, unsigned long, unsigned __int64, signed "
            "char)",
            "F(unsigned char, unsigned short, unsigned int, unsigned long, unsigned __int64, signed char)");
        // The order of x and p decides what is const: pxc is a pointer to const char, xpc a const
        // pointer to char.
        row("pointers and qualifiers", "@U@F$qqrpxcxpcppvwihi",
            "__fastcall U::F(const char*, char* const, void**, volatile int, int&&)",
            "F(const char*, char* const, void**, volatile int, int&&)");
        // Positions past 9 continue with letters, so ta means parameter 10. Ten ints come first
        // and the char is the eleventh; reading a as 11 would give char instead of int.
        row("back reference by letter", "@U@F$qqriiiiiiiiiicta",
            "__fastcall U::F(int, int, int, int, int, int, int, int, int, int, char, int)",
            "F(int, int, int, int, int, int, int, int, int, int, char, int)");
        row("back reference to a named type", "@U@F$qqrp14System@TObjectt1",
            "__fastcall U::F(System::TObject*, System::TObject*)", "F(System::TObject*, System::TObject*)");
        // An array on its own prints its bound after the type. Behind a pointer or reference the
        // declarator needs parentheses, and nested bounds keep their order: pa2$a3$c becomes char
        // (*)[2][3].
        row("arrays", "@U@F$qqra4$ipa4$ira16$ucpa2$a3$c",
            "__fastcall U::F(int[4], int (*)[4], unsigned char (&)[16], char (*)[2][3])",
            "F(int[4], int (*)[4], unsigned char (&)[16], char (*)[2][3])");
        // The function type carries its own result, so the $v here ends the closure's type and is
        // not the result of Synchronize.
        row("closure", "@Classes@TThread@Synchronize$qqryqqrv$v",
            "__fastcall Classes::TThread::Synchronize(void __fastcall (__closure *)())",
            "Synchronize(void __fastcall (__closure *)())");
        row("closure with parameters", "@U@SetEvent$qqryqqrp14System@TObjectt1$v",
            "__fastcall U::SetEvent(void __fastcall (__closure *)(System::TObject*, System::TObject*))",
            "SetEvent(void __fastcall (__closure *)(System::TObject*, System::TObject*))");
        // In pqqsi$ii the first i is the hook's parameter, the one after $ its result, and the
        // last the second parameter of SetHook.
        row("function pointer", "@U@SetHook$qqrpqqsi$ii", "__fastcall U::SetHook(int __stdcall (*)(int), int)",
            "SetHook(int __stdcall (*)(int), int)");
        // Back references count within the function type they stand in. The inner t1 repeats the
        // hook's int, while the outer t1, read after the inner type has ended, repeats the char.
        row("back reference inside a function type", "@U@F$qqrcpqqrit1$vt1",
            "__fastcall U::F(char, void __fastcall (*)(int, int), char)",
            "F(char, void __fastcall (*)(int, int), char)");
        row("template of a pointer",
            "@Dbxcommon@TDBXReader@SetColumns$qqrx61System@%DynamicArray$p36Dbxtablestorage@TDBXColumnDescriptor%",
            "__fastcall Dbxcommon::TDBXReader::SetColumns(const "
            "System::DynamicArray<Dbxtablestorage::TDBXColumnDescriptor*>)",
            "SetColumns(const System::DynamicArray<Dbxtablestorage::TDBXColumnDescriptor*>)");
        // Each level has its own length and its own closing %, so the two at the end close the
        // inner template first and then the outer one.
        row("nested templates", "@U@F$qqr71System@%DynamicArray$47System@%DelphiInterface$20Dbxpress@ISQLCommand%%",
            "__fastcall U::F(System::DynamicArray<System::DelphiInterface<Dbxpress::ISQLCommand>>)",
            "F(System::DynamicArray<System::DelphiInterface<Dbxpress::ISQLCommand>>)");
        // Template arguments may be separated by $ or simply run together; both spellings must
        // give the same text. The lengths differ by that one byte, 10 against 9.
        row("template of two arguments", "@U@F$qqr10%Pair$i$c%9%Pair$ic%",
            "__fastcall U::F(Pair<int, char>, Pair<int, char>)", "F(Pair<int, char>, Pair<int, char>)");

        // The Itanium scheme of Win64 packages.
        row("itanium method", "_ZN6System7Classes5TList3AddEPv", "System::Classes::TList::Add(void*)", "Add(void*)");
        row("itanium constructor", "_ZN5Forms5TFormC2EPN7Classes10TComponentE",
            "Forms::TForm::TForm(Classes::TComponent*)", "TForm(Classes::TComponent*)");
        row("itanium routine", "_Z3Fooi", "Foo(int)", "Foo(int)");
        row("itanium virtual table", "_ZTVN5Forms12TApplicationE", "vtable for Forms::TApplication", "");
        // The full text renders but no member is reported. This goes with the split, which gives
        // kind none for the same name.
        row("itanium template", "_ZN6System12DynamicArrayIiE6LengthEv", "System::DynamicArray<int>::Length()", "");
    }

    void declarations()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, full);
        QFETCH(QString, member);
        const std::string_view n(name.constData(), static_cast<size_t>(name.size()));
        const std::optional<Declaration> d = demangleDeclaration(n);
        // QVERIFY returns from the function on failure, so the dereferences below run only when a
        // declaration exists.
        QVERIFY(d);
        QCOMPARE(text(d->full), full);
        QCOMPARE(text(d->member), member);
        QCOMPARE(demangle(n), std::optional<std::string>(d->full));

        // Appended to a string that already holds text, as a caller that
        // reuses one string has it: the text before stays, and the member
        // text is the declaration's end.
        std::string reused = "kept ";
        // An offset into the whole string, not into the appended part. For Forms::Application
        // after "kept " it is 5 + 7 = 12, and the 11 bytes from there to the end are the member.
        size_t memberStart = 0;
        QVERIFY(appendDeclaration(n, reused, &memberStart));
        QCOMPARE(text(reused), QStringLiteral("kept ") + full);
        // Must come before the substr below, which throws for a start past the end. A start equal
        // to the size is allowed and is the case where there is no member.
        QVERIFY(memberStart >= 5 && memberStart <= reused.size());
        QCOMPARE(text(std::string_view(reused).substr(memberStart)), member);
    }

    // Names that are not mangled or do not parse give no declaration.
    void notMangled_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("older scheme") << QByteArray("Forms.TForm.Create@51F89FF7");
        QTest::newRow("plain export") << QByteArray("GetPackageInfoTable");
        QTest::newRow("at sign alone") << QByteArray("@");
        QTest::newRow("two at signs") << QByteArray("@@");
        QTest::newRow("leading compiler routine") << QByteArray("@@Forms@Initialization$qqrv");
        // The $ promises a signature and none follows, so the name is rejected rather than read as
        // a variable.
        QTest::newRow("empty signature") << QByteArray("@Forms@TForm@Show$");
        QTest::newRow("no parameter list") << QByteArray("@Forms@TForm@Show$qqr");
        QTest::newRow("unknown type") << QByteArray("@Forms@TForm@Show$qqrZ");
        // The signature must use up the input; a complete parse followed by leftover bytes is a
        // failure.
        QTest::newRow("trailing bytes") << QByteArray("@Forms@TForm@Show$qqrv@");
        // Only one parameter precedes the reference, so position 2 does not exist yet.
        QTest::newRow("back reference too far") << QByteArray("@U@F$qqrit2");
        // Parameter 1 exists here, yet references are accepted only in the parameter list, not in
        // the result.
        QTest::newRow("back reference in the return type") << QByteArray("@U@F$qqri$t1");
        QTest::newRow("length past the end") << QByteArray("@U@F$qqr99Foo");
        QTest::newRow("zero length") << QByteArray("@U@F$qqr0");
        // The length says 10 but only 9 bytes follow, the missing one being the closing %.
        QTest::newRow("unclosed template") << QByteArray("@U@F$qqr10%Pair$i$c");
        QTest::newRow("stray template end") << QByteArray("@U@F$qqri%");
        QTest::newRow("array without type") << QByteArray("@U@F$qqra4$");
        QTest::newRow("closure of no function") << QByteArray("@U@F$qqryi");
        // The explicit size of 10 keeps the NUL and the i after it: 8 bytes of @U@F$qqr plus 2.
        // Without it the array would end at the NUL and test a different name.
        QTest::newRow("nul byte") << QByteArray("@U@F$qqr\0i", 10);
        // Forty nested pointers lie beyond the nesting depth that is accepted. The row needs
        // adjusting if that limit is raised.
        QTest::newRow("too deep") << QByteArray("@U@F$qqr" + QByteArray(40, 'p') + "i");
        // Seventeen owner segments before F exceed the accepted number of segments.
        QTest::newRow("too many segments") << QByteArray("@" + QByteArray("A@").repeated(17) + "F$qqrv");
        // A constructor takes its printed name from its owner, so it cannot be rendered without
        // one.
        QTest::newRow("operator without owner") << QByteArray("@$bctr$qqrv");
        QTest::newRow("type information of nothing") << QByteArray("@$xp$");
        QTest::newRow("other special name") << QByteArray("@$xt$11Forms@TForm");
        QTest::newRow("itanium damaged") << QByteArray("_ZN6System");
        // Taken as a C string this would end at the NUL and read as the valid name _Z3Foo. The
        // full 8 bytes must be judged instead.
        QTest::newRow("itanium nul byte") << QByteArray("_Z3Foo\0i", 8);
    }

    void notMangled()
    {
        QFETCH(QByteArray, name);
        const std::string_view n(name.constData(), static_cast<size_t>(name.size()));
        QCOMPARE(demangle(n), std::nullopt);
        QVERIFY(!demangleDeclaration(n));
        // A name that fails part way leaves none of its text behind.
        std::string reused = "kept";
        // An arbitrary value that shows whether a failed call wrote to the offset; the caller's
        // variable must keep it.
        size_t memberStart = 99;
        QVERIFY(!appendDeclaration(n, reused, &memberStart));
        QCOMPARE(reused, std::string("kept"));
        QCOMPARE(memberStart, size_t(99));
    }

    // Segments and members are expected as raw slices of the name, still encoded, such as $bctr or
    // %DynamicArray$i%. The signature column is the rest of the name from the q onward, including
    // any result type, and for Itanium names the bytes after the name part.
    void split_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("segments");
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("convention");
        QTest::addColumn<QString>("signature");

        const auto row = [](const char* tag, const char* name, const char* kind, QStringList segments,
                            const char* member, const char* convention, const char* signature) {
            QTest::newRow(tag) << QByteArray(name) << QString::fromLatin1(kind) << segments
                               << QString::fromLatin1(member) << QString::fromLatin1(convention)
                               << QString::fromLatin1(signature);
        };
        row("method", "@Grids@TCustomGrid@InvalidateCol$qqri", "routine", {"Grids", "TCustomGrid"}, "InvalidateCol",
            "register", "qqri");
        row("routine", "@Sysutils@Beep$qqsv", "routine", {"Sysutils"}, "Beep", "stdcall", "qqsv");
        row("no convention", "@Sysutils@Beep$qv", "routine", {"Sysutils"}, "Beep", "", "qv");
        row("dotted unit", "@System@Classes@TList@Add$qqrpv", "routine", {"System", "Classes", "TList"}, "Add",
            "register", "qqrpv");
        row("constructor", "@Forms@TForm@$bctr$qqrp18Classes@TComponent", "constructor", {"Forms", "TForm"}, "$bctr",
            "register", "qqrp18Classes@TComponent");
        row("destructor", "@Forms@TForm@$bdtr$qqrv", "destructor", {"Forms", "TForm"}, "$bdtr", "register", "qqrv");
        row("operator", "@Types@TPoint@$beql$qqrrx12Types@TPoint$o", "operator", {"Types", "TPoint"}, "$beql",
            "register", "qqrrx12Types@TPoint$o");
        row("compiler routine", "@Vclx@@PackageUnload$qqrv", "compiler", {"Vclx"}, "@PackageUnload", "register",
            "qqrv");
        row("variable", "@Forms@Application", "data", {"Forms"}, "Application", "", "");
        row("type information", "@$xp$11Forms@TForm", "typeinfo", {"Forms", "TForm"}, "", "", "");
        // The described type is a pointer, not a plain named type, so there is no owner to list
        // although the kind is known.
        row("type information of a pointer", "@$xp$p14System@TObject", "typeinfo", {}, "", "", "");
        row("virtual method table", "@Forms@TApplication@", "vtable", {"Forms", "TApplication"}, "", "", "");
        // The $ and the percent signs belong to the segment. Splitting at that $ would cut the
        // owner in half and take i% for a signature.
        row("template owner", "@System@%DynamicArray$i%@$bctr$qqrv", "constructor", {"System", "%DynamicArray$i%"},
            "$bctr", "register", "qqrv");
        // The split does not read the signature.
        row("damaged signature", "@Forms@TForm@Show$qqrZ", "routine", {"Forms", "TForm"}, "Show", "register", "qqrZ");
        row("itanium method", "_ZN6System7Classes5TList3AddEPv", "routine", {"System", "Classes", "TList"}, "Add", "",
            "Pv");
        // The K of a const method qualifies the name and shows up in neither the segments nor the
        // signature.
        row("itanium const method", "_ZNK5Forms5TForm7VisibleEv", "routine", {"Forms", "TForm"}, "Visible", "", "v");
        row("itanium constructor", "_ZN5Forms5TFormC2EPN7Classes10TComponentE", "constructor", {"Forms", "TForm"}, "C2",
            "", "PN7Classes10TComponentE");
        row("itanium destructor", "_ZN5Forms5TFormD0Ev", "destructor", {"Forms", "TForm"}, "D0", "", "v");
        // The substitution S0_ stays unresolved, as the signature is passed on without being
        // interpreted.
        row("itanium operator", "_ZN5Types6TPointeqERKS0_", "operator", {"Types", "TPoint"}, "eq", "", "RKS0_");
        // Nothing follows the closing E, so there are no parameters and the name counts as data.
        row("itanium variable", "_ZN5Forms11ApplicationE", "data", {"Forms"}, "Application", "", "");
        row("itanium routine", "_Z3Fooi", "routine", {}, "Foo", "", "i");
        row("itanium virtual table", "_ZTVN5Forms12TApplicationE", "vtable", {"Forms", "TApplication"}, "", "", "");
        row("itanium type information", "_ZTIN5Forms5TFormE", "typeinfo", {"Forms", "TForm"}, "", "", "");
        // Itanium names with template arguments are not split, although declarations_data shows
        // that they render.
        row("itanium template", "_ZN6System12DynamicArrayIiE6LengthEv", "none", {}, "", "", "");
        row("older scheme", "Forms.TForm.Create@51F89FF7", "none", {}, "", "", "");
        row("name part only", "@Forms@TForm@Show$", "none", {}, "", "", "");
    }

    void split()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, kind);
        QFETCH(QStringList, segments);
        QFETCH(QString, member);
        QFETCH(QString, convention);
        QFETCH(QString, signature);
        // The result holds views into the bytes of name, which therefore has to stay alive and
        // unchanged until the comparisons are done.
        const MangledName m = splitMangledName(std::string_view(name.constData(), static_cast<size_t>(name.size())));
        QCOMPARE(kindText(m.kind), kind);
        // Ties isMangled() to the kind: it is false exactly when the kind is None.
        QCOMPARE(m.isMangled(), kind != QLatin1String("none"));
        QStringList got;
        for (std::string_view s : m.segments())
            got << text(s);
        QCOMPARE(got, segments);
        QCOMPARE(text(m.member), member);
        QCOMPARE(conventionText(m.convention), convention);
        QCOMPARE(text(m.signature), signature);
    }

    // The count is the number of leading segments that make up the unit name, with dots in the
    // unit standing for the @ between segments. Zero means that no listed unit matches.
    void unitSegments_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<int>("count");
        QTest::newRow("dotted, longest match")
            << QByteArray("@System@Classes@TList@Add$qqrpv") << QStringList{"System", "System.Classes"} << 2;
        QTest::newRow("case ignored") << QByteArray("@System@Classes@TList@Add$qqrpv") << QStringList{"SYSTEM.classes"}
                                      << 2;
        // The same name as above gives 1 once System.Classes is missing from the list, so the
        // answer depends on the units passed in.
        QTest::newRow("shorter unit") << QByteArray("@System@Classes@TList@Add$qqrpv") << QStringList{"System"} << 1;
        QTest::newRow("routine") << QByteArray("@Sysutils@Beep$qqrv") << QStringList{"SysUtils"} << 1;
        QTest::newRow("unit whose name is longer") << QByteArray("@Sys@Beep$qqrv") << QStringList{"SysUtils"} << 0;
        QTest::newRow("unit whose name is shorter") << QByteArray("@SysUtils@Beep$qqrv") << QStringList{"Sys"} << 0;
        // Neither unit fits: SystemClasses lacks the dot at the segment border, and System.Cl
        // stops in the middle of Classes.
        QTest::newRow("dot not matched by a segment end")
            << QByteArray("@System@Classes@TList@Add$qqrpv") << QStringList{"SystemClasses", "System.Cl"} << 0;
        // Forms.TApplication would match both segments and leave none for the class that owns the
        // table, so the shorter unit wins.
        QTest::newRow("table not its own unit")
            << QByteArray("@Forms@TApplication@") << QStringList{"Forms", "Forms.TApplication"} << 1;
        QTest::newRow("type information") << QByteArray("@$xp$20Vcl@Forms@TFormStyle") << QStringList{"Vcl.Forms"} << 2;
        QTest::newRow("no unit") << QByteArray("@Forms@TForm@Show$qqrv") << QStringList{"Controls"} << 0;
        QTest::newRow("itanium") << QByteArray("_ZN6System7Classes5TList3AddEPv") << QStringList{"System.Classes"} << 2;
        QTest::newRow("not mangled") << QByteArray("Forms.TForm.Show@1") << QStringList{"Forms"} << 0;
    }

    void unitSegments()
    {
        QFETCH(QByteArray, name);
        QFETCH(QStringList, units);
        QFETCH(int, count);
        std::vector<std::string> list;
        for (const QString& u : units)
            list.push_back(u.toStdString());
        const MangledName m = splitMangledName(std::string_view(name.constData(), static_cast<size_t>(name.size())));
        // The cast gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(unitSegmentCount(m, list), static_cast<size_t>(count));
    }

    // Every prefix of a few long names: no read past the bytes (the views
    // stay inside them; AddressSanitizer checks the reading), and a prefix
    // that renders also splits.
    void cutShort_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("template") << QByteArray(
            "@Sqlexpr@TSQLConnection@SQLError$qqrus25Sqlexpr@TSQLExceptionTypex47System@"
            "%DelphiInterface$20Dbxpress@ISQLCommand%");
        // Mixes function types, a closure, arrays and back references at both levels, so the cuts
        // fall inside many kinds of construct.
        QTest::newRow("function types") << QByteArray("@U@F$qqrcpqqrit1$vyqqrp14System@TObjectt1$vpa2$a3$ct1$i");
        QTest::newRow("nested templates")
            << QByteArray("@System@%DynamicArray$i%@$bctr$qqr71System@%DynamicArray$47System@%DelphiInterface$"
                          "20Dbxpress@ISQLCommand%%");
        QTest::newRow("type information") << QByteArray("@$xp$38Generics@%TPair$ix17System@AnsiString%");
        QTest::newRow("itanium") << QByteArray("_ZN5Forms5TFormC2EPN7Classes10TComponentE");
    }

    void cutShort()
    {
        QFETCH(QByteArray, name);
        const std::string_view whole(name.constData(), static_cast<size_t>(name.size()));
        // The bound is inclusive: the loop starts with the empty prefix and ends with the whole
        // name.
        for (size_t len = 0; len <= whole.size(); ++len) {
            // A fresh buffer for each length. It is declared before m because the views in m point
            // into it.
            const ExactBuffer cut(whole, len);
            const MangledName m = splitMangledName(cut.view());
            for (std::string_view s : m.segments())
                QVERIFY(within(s, cut.view()));
            QVERIFY(within(m.member, cut.view()));
            QVERIFY(within(m.signature, cut.view()));
            // The check runs one way only, since a name may split while its signature fails to
            // render. Itanium names with template arguments do the reverse, so adding one to
            // cutShort_data would fail here.
            if (demangle(cut.view()))
                QVERIFY2(m.isMangled(), std::string(cut.view()).c_str());
        }
        // Without this, a name that never renders would pass the loop with the check inside the if
        // untested.
        QVERIFY(demangle(whole));
    }
};

// Runs the tests without creating an application object, which none of them uses. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestDemangle)
#include "tst_demangle.moc"
