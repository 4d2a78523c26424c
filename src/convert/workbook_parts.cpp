/*
 * Builds the XML of a text-only workbook package: the pieces around each worksheet's rows, and
 * every other part, which follows the worksheets. worksheet_start and worksheet_end bracket the
 * rows the caller writes, and range_of and column_letters spell the used range that worksheet_end
 * lists. package_parts takes the number of worksheets and makes the content types, properties,
 * workbook and its relationships from it, so each numbered sheet N appears in all of them alike;
 * the theme, styles and root relationships are fixed text.
 */
#include "convert/workbook_parts.h"

#include <vector>

namespace txt2csv {

namespace {

// Prefix of the worksheets and of the parts built here; theme, styles and the root relationships
// carry the same declaration in their own text.
constexpr std::string_view declaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The worksheet root with its two namespaces, left open: worksheet_end closes it after the rows.
constexpr std::string_view worksheet_open =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
// Last piece of each worksheet start, so the caller's rows come right after it.
constexpr std::string_view row_format = "<sheetFormatPr defaultRowHeight=\"15\"/>";

// Written unchanged as xl/theme/theme1.xml; nothing in it depends on the table, and styles refers
// to it by theme colour and font scheme.
constexpr std::string_view theme =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "\n<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Office Theme\">"
    "<a:themeElements><a:clrScheme name=\"Office\"><a:dk1>"
    "<a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1><a:lt1>"
    "<a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1><a:dk2><a:srgbClr val=\"1F497D\"/></a:dk2>"
    "<a:lt2><a:srgbClr val=\"EEECE1\"/></a:lt2><a:accent1><a:srgbClr val=\"4F81BD\"/></a:accent1>"
    "<a:accent2><a:srgbClr val=\"C0504D\"/></a:accent2><a:accent3><a:srgbClr val=\"9BBB59\"/>"
    "</a:accent3><a:accent4><a:srgbClr val=\"8064A2\"/></a:accent4><a:accent5>"
    "<a:srgbClr val=\"4BACC6\"/></a:accent5><a:accent6><a:srgbClr val=\"F79646\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"800080\"/>"
    "</a:folHlink></a:clrScheme><a:fontScheme name=\"Office\"><a:majorFont>"
    "<a:latin typeface=\"Cambria\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "<a:font script=\"Jpan\" typeface=\"ＭＳ Ｐゴシック\"/><a:font script=\"Hang\" typeface=\"맑은 고딕\"/>"
    "<a:font script=\"Hans\" typeface=\"宋体\"/><a:font script=\"Hant\" typeface=\"新細明體\"/>"
    "<a:font script=\"Arab\" typeface=\"Times New Roman\"/>"
    "<a:font script=\"Hebr\" typeface=\"Times New Roman\"/>"
    "<a:font script=\"Thai\" typeface=\"Tahoma\"/><a:font script=\"Ethi\" typeface=\"Nyala\"/>"
    "<a:font script=\"Beng\" typeface=\"Vrinda\"/><a:font script=\"Gujr\" typeface=\"Shruti\"/>"
    "<a:font script=\"Khmr\" typeface=\"MoolBoran\"/><a:font script=\"Knda\" typeface=\"Tunga\"/>"
    "<a:font script=\"Guru\" typeface=\"Raavi\"/><a:font script=\"Cans\" typeface=\"Euphemia\"/>"
    "<a:font script=\"Cher\" typeface=\"Plantagenet Cherokee\"/>"
    "<a:font script=\"Yiii\" typeface=\"Microsoft Yi Baiti\"/>"
    "<a:font script=\"Tibt\" typeface=\"Microsoft Himalaya\"/>"
    "<a:font script=\"Thaa\" typeface=\"MV Boli\"/><a:font script=\"Deva\" typeface=\"Mangal\"/>"
    "<a:font script=\"Telu\" typeface=\"Gautami\"/><a:font script=\"Taml\" typeface=\"Latha\"/>"
    "<a:font script=\"Syrc\" typeface=\"Estrangelo Edessa\"/>"
    "<a:font script=\"Orya\" typeface=\"Kalinga\"/><a:font script=\"Mlym\" typeface=\"Kartika\"/>"
    "<a:font script=\"Laoo\" typeface=\"DokChampa\"/>"
    "<a:font script=\"Sinh\" typeface=\"Iskoola Pota\"/>"
    "<a:font script=\"Mong\" typeface=\"Mongolian Baiti\"/>"
    "<a:font script=\"Viet\" typeface=\"Times New Roman\"/>"
    "<a:font script=\"Uigh\" typeface=\"Microsoft Uighur\"/></a:majorFont><a:minorFont>"
    "<a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
    "<a:font script=\"Jpan\" typeface=\"ＭＳ Ｐゴシック\"/><a:font script=\"Hang\" typeface=\"맑은 고딕\"/>"
    "<a:font script=\"Hans\" typeface=\"宋体\"/><a:font script=\"Hant\" typeface=\"新細明體\"/>"
    "<a:font script=\"Arab\" typeface=\"Arial\"/><a:font script=\"Hebr\" typeface=\"Arial\"/>"
    "<a:font script=\"Thai\" typeface=\"Tahoma\"/><a:font script=\"Ethi\" typeface=\"Nyala\"/>"
    "<a:font script=\"Beng\" typeface=\"Vrinda\"/><a:font script=\"Gujr\" typeface=\"Shruti\"/>"
    "<a:font script=\"Khmr\" typeface=\"DaunPenh\"/><a:font script=\"Knda\" typeface=\"Tunga\"/>"
    "<a:font script=\"Guru\" typeface=\"Raavi\"/><a:font script=\"Cans\" typeface=\"Euphemia\"/>"
    "<a:font script=\"Cher\" typeface=\"Plantagenet Cherokee\"/>"
    "<a:font script=\"Yiii\" typeface=\"Microsoft Yi Baiti\"/>"
    "<a:font script=\"Tibt\" typeface=\"Microsoft Himalaya\"/>"
    "<a:font script=\"Thaa\" typeface=\"MV Boli\"/><a:font script=\"Deva\" typeface=\"Mangal\"/>"
    "<a:font script=\"Telu\" typeface=\"Gautami\"/><a:font script=\"Taml\" typeface=\"Latha\"/>"
    "<a:font script=\"Syrc\" typeface=\"Estrangelo Edessa\"/>"
    "<a:font script=\"Orya\" typeface=\"Kalinga\"/><a:font script=\"Mlym\" typeface=\"Kartika\"/>"
    "<a:font script=\"Laoo\" typeface=\"DokChampa\"/>"
    "<a:font script=\"Sinh\" typeface=\"Iskoola Pota\"/>"
    "<a:font script=\"Mong\" typeface=\"Mongolian Baiti\"/>"
    "<a:font script=\"Viet\" typeface=\"Arial\"/>"
    "<a:font script=\"Uigh\" typeface=\"Microsoft Uighur\"/></a:minorFont></a:fontScheme>"
    "<a:fmtScheme name=\"Office\"><a:fillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/>"
    "</a:solidFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\">"
    "<a:schemeClr val=\"phClr\"><a:tint val=\"50000\"/><a:satMod val=\"300000\"/></a:schemeClr>"
    "</a:gs><a:gs pos=\"35000\"><a:schemeClr val=\"phClr\"><a:tint val=\"37000\"/>"
    "<a:satMod val=\"300000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\">"
    "<a:tint val=\"15000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs></a:gsLst>"
    "<a:lin ang=\"16200000\" scaled=\"1\"/></a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsLst>"
    "<a:gs pos=\"0\"><a:schemeClr val=\"phClr\"><a:shade val=\"51000\"/><a:satMod val=\"130000\"/>"
    "</a:schemeClr></a:gs><a:gs pos=\"80000\"><a:schemeClr val=\"phClr\"><a:shade val=\"93000\"/>"
    "<a:satMod val=\"130000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\">"
    "<a:shade val=\"94000\"/><a:satMod val=\"135000\"/></a:schemeClr></a:gs></a:gsLst>"
    "<a:lin ang=\"16200000\" scaled=\"0\"/></a:gradFill></a:fillStyleLst><a:lnStyleLst>"
    "<a:ln w=\"9525\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill><a:schemeClr val=\"phClr\">"
    "<a:shade val=\"95000\"/><a:satMod val=\"105000\"/></a:schemeClr></a:solidFill>"
    "<a:prstDash val=\"solid\"/></a:ln><a:ln w=\"25400\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">"
    "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln>"
    "<a:ln w=\"38100\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\"><a:solidFill>"
    "<a:schemeClr val=\"phClr\"/></a:solidFill><a:prstDash val=\"solid\"/></a:ln></a:lnStyleLst>"
    "<a:effectStyleLst><a:effectStyle><a:effectLst>"
    "<a:outerShdw blurRad=\"40000\" dist=\"20000\" dir=\"5400000\" rotWithShape=\"0\">"
    "<a:srgbClr val=\"000000\"><a:alpha val=\"38000\"/></a:srgbClr></a:outerShdw></a:effectLst>"
    "</a:effectStyle><a:effectStyle><a:effectLst>"
    "<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">"
    "<a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst>"
    "</a:effectStyle><a:effectStyle><a:effectLst>"
    "<a:outerShdw blurRad=\"40000\" dist=\"23000\" dir=\"5400000\" rotWithShape=\"0\">"
    "<a:srgbClr val=\"000000\"><a:alpha val=\"35000\"/></a:srgbClr></a:outerShdw></a:effectLst>"
    "<a:scene3d><a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/>"
    "</a:camera><a:lightRig rig=\"threePt\" dir=\"t\"><a:rot lat=\"0\" lon=\"0\" rev=\"1200000\"/>"
    "</a:lightRig></a:scene3d><a:sp3d><a:bevelT w=\"63500\" h=\"25400\"/></a:sp3d></a:effectStyle>"
    "</a:effectStyleLst><a:bgFillStyleLst><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>"
    "<a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"phClr\">"
    "<a:tint val=\"40000\"/><a:satMod val=\"350000\"/></a:schemeClr></a:gs><a:gs pos=\"40000\">"
    "<a:schemeClr val=\"phClr\"><a:tint val=\"45000\"/><a:shade val=\"99000\"/>"
    "<a:satMod val=\"350000\"/></a:schemeClr></a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\">"
    "<a:shade val=\"20000\"/><a:satMod val=\"255000\"/></a:schemeClr></a:gs></a:gsLst>"
    "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"-80000\" r=\"50000\" b=\"180000\"/>"
    "</a:path></a:gradFill><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\">"
    "<a:schemeClr val=\"phClr\"><a:tint val=\"80000\"/><a:satMod val=\"300000\"/></a:schemeClr>"
    "</a:gs><a:gs pos=\"100000\"><a:schemeClr val=\"phClr\"><a:shade val=\"30000\"/>"
    "<a:satMod val=\"200000\"/></a:schemeClr></a:gs></a:gsLst><a:path path=\"circle\">"
    "<a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path></a:gradFill>"
    "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/>"
    "</a:theme>\n";

// Written unchanged as xl/styles.xml: a single cell format at index 0, built from font 0, fill 0
// and border 0, with one Normal style over it.
constexpr std::string_view styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
    "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts><fills count=\"2\"><fill>"
    "<patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
    "</fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
    "</borders><cellStyleXfs count=\"1\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
    "</cellStyles><dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

// The package root's links: rId1 to the workbook, rId2 and rId3 to the core and app properties,
// each a name that package_parts gives a part.
constexpr std::string_view package_relationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Joins text around a decimal number: ("<vt:i4>", 3, "</vt:i4>") gives "<vt:i4>3</vt:i4>".
std::string numbered(std::string_view before, std::uint32_t number, std::string_view after) {
  return std::string(before) + std::to_string(number) + std::string(after);
}

// Declares each part's type: the two Defaults cover every .rels and any other .xml, and the
// Overrides name each non-relationship part of package_parts plus one per worksheet.
std::string content_types(std::uint32_t worksheets) {
  std::string xml(declaration);
  xml +=
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
      "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  // One Override per worksheet, numbered from 1 like the targets in workbook_relationships; with
  // no worksheets there are none.
  for (std::uint32_t sheet = 1; sheet <= worksheets; ++sheet)
    xml += numbered("<Override PartName=\"/xl/worksheets/sheet", sheet,
                    ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
  return xml + "</Types>";
}

// The count shows twice and the names once each, and these must agree: for 2 worksheets the i4 is
// 2, the titles vector has size 2 and lists Sheet1 and Sheet2, the names workbook gives the
// sheets.
std::string app_properties(std::uint32_t worksheets) {
  std::string xml(declaration);
  xml +=
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity>"
      "<ScaleCrop>false</ScaleCrop><HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
      "<vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant>";
  // HeadingPairs pairs the label Worksheets with the number of titles under it.
  xml += numbered("<vt:i4>", worksheets, "</vt:i4>");
  xml += "</vt:variant></vt:vector></HeadingPairs><TitlesOfParts>";
  // The vector's size must equal the number of lpstr entries the loop below adds.
  xml += numbered("<vt:vector size=\"", worksheets, "\" baseType=\"lpstr\">");
  for (std::uint32_t sheet = 1; sheet <= worksheets; ++sheet)
    xml += numbered("<vt:lpstr>Sheet", sheet, "</vt:lpstr>");
  // Fixed closing fields; none depends on the table.
  return xml +
         "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
         "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>"
         "<AppVersion>12.0000</AppVersion></Properties>";
}

// `now` goes in unchanged and unescaped as both the created and the modified time, so the caller
// must pass it already in the W3CDTF form that the xsi:type names.
std::string core_properties(std::string_view now) {
  std::string xml(declaration);
  xml +=
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">";
  xml += now;
  xml += "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">";
  xml += now;
  return xml + "</dcterms:modified></cp:coreProperties>";
}

// Sheet N gets the name SheetN, sheetId N and r:id rIdN; workbook_relationships gives rIdN to
// worksheets/sheetN.xml, so each entry reaches its own worksheet part.
std::string workbook(std::uint32_t worksheets) {
  std::string xml(declaration);
  xml +=
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
      "<workbookPr defaultThemeVersion=\"124226\"/><bookViews>"
      "<workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/>"
      "</bookViews><sheets>";
  for (std::uint32_t sheet = 1; sheet <= worksheets; ++sheet) {
    const std::string number = std::to_string(sheet);
    xml += "<sheet name=\"Sheet" + number + "\" sheetId=\"" + number + "\" r:id=\"rId" + number +
           "\"/>";
  }
  return xml + "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
}

// Ids follow the sheet numbers: rId1 to rIdN for the worksheets, then the theme and the styles
// after them, so neither collides with a worksheet's.
std::string workbook_relationships(std::uint32_t worksheets) {
  std::string xml(declaration);
  xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::uint32_t sheet = 1; sheet <= worksheets; ++sheet) {
    const std::string number = std::to_string(sheet);
    xml += "<Relationship Id=\"rId" + number +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
           "Target=\"worksheets/sheet" + number + ".xml\"/>";
  }
  // With 3 worksheets the theme gets rId4 and, next, the styles rId5.
  xml += numbered("<Relationship Id=\"rId", worksheets + 1,
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" "
                  "Target=\"theme/theme1.xml\"/>");
  xml += numbered("<Relationship Id=\"rId", worksheets + 2,
                  "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                  "Target=\"styles.xml\"/>");
  return xml + "</Relationships>";
}

}  // namespace

// Both starts are built once, on the first call, and kept for the program's life, so the returned
// view stays valid. They differ only in tabSelected, which only the first worksheet carries.
std::string_view worksheet_start(bool first) {
  // No <dimension>: it would come before the rows, which are written as
  // they come, and Excel works the used range out itself without it.
  static const std::string first_sheet =
      std::string(declaration) + std::string(worksheet_open) +
      "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>" +
      std::string(row_format);
  static const std::string other_sheet = std::string(declaration) +
                                         std::string(worksheet_open) +
                                         "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>" +
                                         std::string(row_format);
  return first ? first_sheet : other_sheet;
}

// Page margins, then, when `used_range` is not empty, two ignoredError entries over that range
// that turn off the number-stored-as-text and two-digit-year warnings that text cells holding
// digits or short years would draw; the result closes the root opened by worksheet_start.
std::string worksheet_end(std::string_view used_range) {
  std::string xml =
      "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/>";
  // With an empty range the element is left out entirely, not written empty.
  if (!used_range.empty()) {
    // Copied once so that both sqref attributes can be joined with +.
    const std::string range(used_range);
    xml += "<ignoredErrors><ignoredError sqref=\"" + range +
           "\" numberStoredAsText=\"1\"/><ignoredError sqref=\"" + range +
           "\" twoDigitTextYear=\"1\"/></ignoredErrors>";
  }
  return xml + "</worksheet>";
}

// Writes the zero-based `column` as its letters into `letters` and returns how many, with no
// terminator; `letters` needs room for three.
size_t column_letters(std::uint32_t column, char* letters) {
  // Columns 0 to 25 take one letter, 26 to 701 two, and 702 to 18277 three, a span that covers
  // fields_per_row - 1 = 16383.
  size_t count = column < 26 ? 1 : column < 26 + 26 * 26 ? 2 : 3;
  // Letters as digits of base 26 with no zero: A is 1, Z is 26.
  std::uint32_t number = column + 1;
  // Fills from the last letter back. For column 27: number is 28, the last letter is 27 % 26 = 1,
  // B, and number becomes 1; the first is 0 % 26 = 0, A; so AB. Column 16383 gives XFD.
  for (size_t at = count; at-- > 0;) {
    letters[at] = static_cast<char>('A' + (number - 1) % 26);
    // Subtracting one makes the digits run 1 to 26 rather than 0 to 25, which is why Z is followed
    // by AA and not BA.
    number = (number - 1) / 26;
  }
  return count;
}

std::string range_of(std::uint32_t last_row, std::uint32_t last_column) {
  // Zero-based last cell in, one-based reference out: (0, 0) gives the single cell A1, (9, 2)
  // gives A1:C10, and (0, 2) gives A1:C1.
  if (last_row == 0 && last_column == 0) return "A1";
  char letters[3];
  // last_column must be below 18278 to fit the three-letter buffer.
  const size_t count = column_letters(last_column, letters);
  return "A1:" + std::string(letters, count) + std::to_string(last_row + 1);
}

// The parts after the last worksheet, each paired with its name in the zip. `worksheets` must be
// the number of worksheet parts, named sheet1 to sheetN, for the listings to match them; `now`
// goes to the core properties.
std::vector<package_part> package_parts(std::uint32_t worksheets, std::string_view now) {
  return {
      {"[Content_Types].xml", content_types(worksheets)},
      {"_rels/.rels", std::string(package_relationships)},
      {"docProps/app.xml", app_properties(worksheets)},
      {"docProps/core.xml", core_properties(now)},
      {"xl/workbook.xml", workbook(worksheets)},
      {"xl/_rels/workbook.xml.rels", workbook_relationships(worksheets)},
      {"xl/theme/theme1.xml", std::string(theme)},
      {"xl/styles.xml", std::string(styles)},
  };
}

}  // namespace txt2csv
