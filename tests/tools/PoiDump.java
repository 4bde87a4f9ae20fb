// Prints a workbook as Apache POI reads it.
//   PoiDump FILE            every cell as HSSF sees it: sheet<TAB>row<TAB>column<TAB>value
//   PoiDump --cells FILE... the same for each file after "== FILE"; a book POI refuses
//                           prints "!! " and the reason instead of its cells
//   PoiDump --tree FILE...  every compound document's tree as POIFS sees it, after "== FILE":
//                           R<TAB><TAB>clsid, D<TAB>path<TAB>clsid, F<TAB>path<TAB>size<TAB>fnv64
//   PoiDump --book FILE...  each whole book after "== FILE" ("!! " and the reason when refused):
//                           S<TAB>sheet<TAB>selected<TAB>hidden per sheet in order, A<TAB>active
//                           sheet, K<TAB>sheet<TAB>active cell, M<TAB>sheet<TAB>merged area, R<TAB>sheet<TAB>row<TAB>column
//                           <TAB>runs (start:font;...), C<TAB>sheet<TAB>row<TAB>column<TAB>value
//                           <TAB>number format<TAB>font
//   PoiDump --pictures FILE...
//                           the pictures of each book's picture store (getAllPictures), after
//                           "== FILE": format<TAB>extension<TAB>size<TAB>fnv64 of the bytes; a
//                           book POI refuses prints "!! " and the reason
//   PoiDump --names FILE... the defined names of each book (getNameAt), after "== FILE":
//                           name<TAB>sheet index (-1 global)<TAB>getRefersToFormula (or
//                           !message when POI cannot decode it); then
//                           each sheet's repeating rows: "rows"<TAB>sheet<TAB>range
//   PoiDump --shapes FILE...
//                           each sheet's drawing patriarch after "== FILE": one line a shape,
//                           sheet<TAB>S<TAB>depth<TAB>class<TAB>text<TAB>corners (col1,row1-
//                           col2,row2, for a shape on the sheet grid), children after their
//                           group; then its comments: sheet<TAB>C<TAB>row<TAB>column<TAB>
//                           author<TAB>text, by cell
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import org.apache.poi.hpsf.ClassID;
import org.apache.poi.hssf.usermodel.HSSFCell;
import org.apache.poi.hssf.usermodel.HSSFCellStyle;
import org.apache.poi.hssf.usermodel.HSSFClientAnchor;
import org.apache.poi.hssf.usermodel.HSSFComment;
import org.apache.poi.hssf.usermodel.HSSFFont;
import org.apache.poi.hssf.usermodel.HSSFName;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFPictureData;
import org.apache.poi.hssf.usermodel.HSSFRichTextString;
import org.apache.poi.hssf.usermodel.HSSFShape;
import org.apache.poi.hssf.usermodel.HSSFShapeContainer;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFTextbox;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.poifs.filesystem.DirectoryEntry;
import org.apache.poi.poifs.filesystem.DocumentEntry;
import org.apache.poi.poifs.filesystem.DocumentInputStream;
import org.apache.poi.poifs.filesystem.Entry;
import org.apache.poi.poifs.filesystem.POIFSFileSystem;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;
import org.apache.poi.ss.util.CellRangeAddress;

public class PoiDump {
  static String escape(String s) {
    return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
  }

  // Entry names as the olefile side prints them: printable ASCII kept, the rest as \\uXXXX.
  static String escapeName(String s) {
    StringBuilder b = new StringBuilder();
    for (char c : s.toCharArray()) {
      if (c >= 0x20 && c < 0x7F && c != '\\' && c != '/') b.append(c);
      else b.append(String.format("\\u%04x", (int) c));
    }
    return b.toString();
  }

  static String clsid(ClassID id) {
    boolean zero = true;
    for (byte x : id.getBytes()) zero &= x == 0;
    if (zero) return "";
    String s = id.toString();
    return s.substring(1, s.length() - 1).toUpperCase();
  }

  static long fnv(byte[] d) {
    long h = 0xcbf29ce484222325L;
    for (byte x : d) {
      h ^= (x & 0xff);
      h *= 0x100000001b3L;
    }
    return h;
  }

  static void walk(DirectoryEntry dir, String prefix, List<String> out) throws IOException {
    Iterator<Entry> it = dir.getEntries();
    while (it.hasNext()) {
      Entry e = it.next();
      String p = prefix + escapeName(e.getName());
      if (e instanceof DirectoryEntry) {
        out.add("D\t" + p + "\t" + clsid(((DirectoryEntry) e).getStorageClsid()));
        walk((DirectoryEntry) e, p + "/", out);
      } else {
        DocumentEntry d = (DocumentEntry) e;
        byte[] data = new byte[d.getSize()];
        try (DocumentInputStream in = new DocumentInputStream(d)) {
          in.readFully(data);
        }
        out.add(String.format("F\t%s\t%d\t%016x", p, data.length, fnv(data)));
      }
    }
  }

  static void tree(String[] files) throws IOException {
    StringBuilder out = new StringBuilder();
    for (String f : files) {
      try (POIFSFileSystem fs = new POIFSFileSystem(new File(f), true)) {
        List<String> lines = new ArrayList<>();
        lines.add("R\t\t" + clsid(fs.getRoot().getStorageClsid()));
        walk(fs.getRoot(), "", lines);
        out.append("== ").append(f).append('\n');
        for (String l : lines) out.append(l).append('\n');
      }
    }
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }

  static void cells(String path) throws IOException {
    StringBuilder out = new StringBuilder();
    cells(path, out);
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }

  // A cell's value (a formula's cached one) as n:, s:, b: or e: and the value; "" for a blank.
  static String value(Cell cell) {
    CellType type = cell.getCellType();
    if (type == CellType.FORMULA) type = cell.getCachedFormulaResultType();
    switch (type) {
      case NUMERIC: return "n:" + Double.toString(cell.getNumericCellValue());
      case STRING: return "s:" + cell.getRichStringCellValue().getString();
      case BOOLEAN: return "b:" + (cell.getBooleanCellValue() ? "1" : "0");
      case ERROR: return "e:" + cell.getErrorCellValue();
      default: return "";
    }
  }

  static void cells(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        Sheet sheet = book.getSheetAt(s);
        for (Row row : sheet) {
          for (Cell cell : row) {
            String value = value(cell);
            if (value.isEmpty()) continue;  // blank
            out.append(sheet.getSheetName()).append('\t').append(cell.getRowIndex()).append('\t')
               .append(cell.getColumnIndex()).append('\t').append(escape(value)).append('\n');
          }
        }
      }
    }
  }

  interface BookDump {
    void dump(String path, StringBuilder out) throws Exception;
  }

  // Each file's dump after "== FILE"; a book POI refuses gets "!! " and the reason.
  static void each(String[] files, BookDump what) throws IOException {
    StringBuilder out = new StringBuilder();
    for (String f : files) {
      out.append("== ").append(f).append('\n');
      StringBuilder one = new StringBuilder();
      try {
        what.dump(f, one);
        out.append(one);
      } catch (Exception e) {
        out.append("!! ").append(escape(e.getClass().getName() + ": " + e.getMessage()))
           .append('\n');
      }
    }
    System.out.write(out.toString().getBytes("UTF-8"));
    System.out.flush();
  }

  static String font(HSSFWorkbook book, int index) {
    HSSFFont f = book.getFontAt(index);
    return f.getFontName() + "/" + f.getFontHeight() + "/" + (f.getBold() ? "b" : "")
        + (f.getItalic() ? "i" : "") + (f.getStrikeout() ? "s" : "") + "/u" + f.getUnderline()
        + "/c" + f.getColor() + "/o" + f.getTypeOffset() + "/cs" + f.getCharSet();
  }

  static void book(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        HSSFSheet sheet = book.getSheetAt(s);
        String name = escape(sheet.getSheetName());
        out.append("S\t").append(name).append('\t').append(sheet.isSelected() ? 1 : 0)
           .append('\t').append(book.isSheetHidden(s) ? 1 : book.isSheetVeryHidden(s) ? 2 : 0)
           .append('\n');
        out.append("K\t").append(name).append('\t')
           .append(sheet.getActiveCell() == null ? "-" : sheet.getActiveCell().formatAsString())
           .append('\n');
        List<String> merged = new ArrayList<>();
        for (int m = 0; m < sheet.getNumMergedRegions(); m++)
          merged.add(sheet.getMergedRegion(m).formatAsString());
        java.util.Collections.sort(merged);
        for (String m : merged) out.append("M\t").append(name).append('\t').append(m).append('\n');
        for (Row row : sheet) {
          for (Cell c : row) {
            HSSFCell cell = (HSSFCell) c;
            String where = name + "\t" + cell.getRowIndex() + "\t" + cell.getColumnIndex();
            String value = value(cell);
            HSSFCellStyle style = cell.getCellStyle();
            out.append("C\t").append(where).append('\t').append(escape(value)).append('\t')
               .append(escape(style.getDataFormatString())).append('\t')
               .append(escape(font(book, style.getFontIndexAsInt()))).append('\n');
            if (cell.getCellType() == CellType.STRING) {
              HSSFRichTextString text = cell.getRichStringCellValue();
              if (text.numFormattingRuns() > 0) {
                StringBuilder runs = new StringBuilder();
                for (int r = 0; r < text.numFormattingRuns(); r++) {
                  runs.append(text.getIndexOfFormattingRun(r)).append(':')
                      .append(font(book, text.getFontOfFormattingRun(r))).append(';');
                }
                out.append("R\t").append(where).append('\t').append(escape(runs.toString()))
                   .append('\n');
              }
            }
          }
        }
      }
      out.append("A\t").append(book.getActiveSheetIndex()).append('\n');
    }
  }

  static void pictures(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (HSSFPictureData p : book.getAllPictures()) {
        byte[] data = p.getData();
        out.append(String.format("%d\t%s\t%d\t%016x\n", p.getFormat(), p.suggestFileExtension(),
                                 data.length, fnv(data)));
      }
    }
  }

  static void names(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int i = 0; i < book.getNumberOfNames(); i++) {
        HSSFName name = book.getNameAt(i);
        String formula;
        try {
          formula = escape(String.valueOf(name.getRefersToFormula()));
        } catch (RuntimeException e) {
          formula = "!" + escape(String.valueOf(e.getMessage()));
        }
        out.append(escape(name.getNameName())).append('\t').append(name.getSheetIndex())
           .append('\t').append(formula).append('\n');
      }
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        CellRangeAddress rows = book.getSheetAt(s).getRepeatingRows();
        if (rows != null) {
          out.append("rows\t").append(s).append('\t').append(rows.formatAsString()).append('\n');
        }
      }
    }
  }

  static void shapes(String sheet, HSSFShapeContainer group, int depth, StringBuilder out) {
    for (HSSFShape shape : group.getChildren()) {
      String text = "";
      // Only text boxes (comments among them) are sure to carry a text record.
      if (shape instanceof HSSFTextbox && ((HSSFTextbox) shape).getString() != null)
        text = ((HSSFTextbox) shape).getString().getString();
      // Shapes on the sheet grid give their corners: columns, rows.
      String anchor = "";
      if (shape.getAnchor() instanceof HSSFClientAnchor) {
        HSSFClientAnchor a = (HSSFClientAnchor) shape.getAnchor();
        anchor = String.format("%d,%d-%d,%d", a.getCol1(), a.getRow1(), a.getCol2(), a.getRow2());
      }
      out.append(sheet).append("\tS\t").append(depth).append('\t')
         .append(shape.getClass().getSimpleName()).append('\t').append(escape(text))
         .append('\t').append(anchor).append('\n');
      if (shape instanceof HSSFShapeContainer)
        shapes(sheet, (HSSFShapeContainer) shape, depth + 1, out);
    }
  }

  static void shapes(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        HSSFSheet sheet = book.getSheetAt(s);
        HSSFPatriarch patriarch = sheet.getDrawingPatriarch();
        if (patriarch == null) continue;
        shapes(sheet.getSheetName(), patriarch, 0, out);
        List<String> comments = new ArrayList<>();
        for (HSSFComment c : patriarch.getChildren().stream()
                 .filter(x -> x instanceof HSSFComment).map(x -> (HSSFComment) x)
                 .toArray(HSSFComment[]::new)) {
          String text = c.getString() == null ? "" : c.getString().getString();
          comments.add(String.format("%s\tC\t%d\t%d\t%s\t%s", sheet.getSheetName(), c.getRow(),
                                     c.getColumn(), escape(c.getAuthor()), escape(text)));
        }
        java.util.Collections.sort(comments);
        for (String c : comments) out.append(c).append('\n');
      }
    }
  }

  // The sheet rules: "H" hyperlinks (row, column, type, address, label, text
  // mark), "V" data validations (ranges, type, operator, both formulas, the
  // explicit list, error style, flags, the four texts), "F" conditional
  // formats (ranges) each followed by its "R" rules (type, operator, both
  // formulas, font colour and boldness, top border colour, fill pattern).
  static void rules(String path, StringBuilder out) throws IOException {
    try (FileInputStream in = new FileInputStream(path);
         HSSFWorkbook book = new HSSFWorkbook(new POIFSFileSystem(in))) {
      for (int s = 0; s < book.getNumberOfSheets(); s++) {
        HSSFSheet sheet = book.getSheetAt(s);
        String name = escape(sheet.getSheetName());
        for (org.apache.poi.hssf.usermodel.HSSFHyperlink h : sheet.getHyperlinkList()) {
          out.append(name).append("\tH\t").append(h.getFirstRow()).append('\t')
             .append(h.getFirstColumn()).append('\t').append(h.getType()).append('\t')
             .append(escape(String.valueOf(h.getAddress()))).append('\t')
             .append(escape(String.valueOf(h.getLabel()))).append('\t')
             .append(escape(String.valueOf(h.getTextMark()))).append('\n');
        }
        for (org.apache.poi.ss.usermodel.DataValidation v : sheet.getDataValidations()) {
          org.apache.poi.ss.usermodel.DataValidationConstraint c = v.getValidationConstraint();
          StringBuilder ranges = new StringBuilder();
          for (org.apache.poi.ss.util.CellRangeAddress r : v.getRegions().getCellRangeAddresses())
            ranges.append(r.formatAsString()).append(' ');
          String[] list = c.getExplicitListValues();
          out.append(name).append("\tV\t").append(ranges.toString().trim()).append('\t')
             .append(c.getValidationType()).append('\t').append(c.getOperator()).append('\t')
             .append(escape(String.valueOf(c.getFormula1()))).append('\t')
             .append(escape(String.valueOf(c.getFormula2()))).append('\t')
             .append(escape(list == null ? "null" : String.join("|", list))).append('\t')
             .append(v.getErrorStyle()).append('\t').append(v.getEmptyCellAllowed() ? 1 : 0)
             .append(v.getShowPromptBox() ? 1 : 0).append(v.getShowErrorBox() ? 1 : 0)
             .append('\t').append(escape(String.valueOf(v.getPromptBoxTitle()))).append('\t')
             .append(escape(String.valueOf(v.getPromptBoxText()))).append('\t')
             .append(escape(String.valueOf(v.getErrorBoxTitle()))).append('\t')
             .append(escape(String.valueOf(v.getErrorBoxText()))).append('\n');
        }
        org.apache.poi.hssf.usermodel.HSSFSheetConditionalFormatting cf =
            sheet.getSheetConditionalFormatting();
        for (int i = 0; i < cf.getNumConditionalFormattings(); i++) {
          org.apache.poi.hssf.usermodel.HSSFConditionalFormatting f = cf.getConditionalFormattingAt(i);
          StringBuilder ranges = new StringBuilder();
          for (org.apache.poi.ss.util.CellRangeAddress r : f.getFormattingRanges())
            ranges.append(r.formatAsString()).append(' ');
          out.append(name).append("\tF\t").append(ranges.toString().trim()).append('\n');
          for (int j = 0; j < f.getNumberOfRules(); j++) {
            org.apache.poi.hssf.usermodel.HSSFConditionalFormattingRule r = f.getRule(j);
            org.apache.poi.hssf.usermodel.HSSFFontFormatting font = r.getFontFormatting();
            org.apache.poi.hssf.usermodel.HSSFBorderFormatting border = r.getBorderFormatting();
            org.apache.poi.hssf.usermodel.HSSFPatternFormatting fill = r.getPatternFormatting();
            out.append(name).append("\tR\t").append(r.getConditionType()).append('\t')
               .append(r.getComparisonOperation()).append('\t')
               .append(escape(String.valueOf(r.getFormula1()))).append('\t')
               .append(escape(String.valueOf(r.getFormula2()))).append('\t')
               .append(font == null ? "-" : font.getFontColorIndex() + (font.isBold() ? "b" : ""))
               .append('\t').append(border == null ? "-" : "" + border.getTopBorderColor())
               .append('\t').append(fill == null ? "-" : fill.getFillPattern() + "/"
                                     + fill.getFillForegroundColor() + "/"
                                     + fill.getFillBackgroundColor())
               .append('\n');
          }
        }
      }
    }
  }

  public static void main(String[] args) throws Exception {
    if (args.length >= 1 && args[0].equals("--tree")) {
      tree(java.util.Arrays.copyOfRange(args, 1, args.length));
    } else if (args.length >= 1 && args[0].equals("--pictures")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::pictures);
    } else if (args.length >= 1 && args[0].equals("--names")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::names);
    } else if (args.length >= 1 && args[0].equals("--shapes")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::shapes);
    } else if (args.length >= 1 && args[0].equals("--rules")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::rules);
    } else if (args.length >= 1 && args[0].equals("--book")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::book);
    } else if (args.length >= 1 && args[0].equals("--cells")) {
      each(java.util.Arrays.copyOfRange(args, 1, args.length), PoiDump::cells);
    } else {
      cells(args[0]);
    }
  }
}
