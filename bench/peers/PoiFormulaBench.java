// Apache POI's side of the formula workloads:
//   book TEXTS ROWS BOOK   writes BOOK: sheet Sheet1 with one formula cell per row from TEXTS,
//                          and Sheet2 (the input of the decode workload, not timed)
//   decode BOOK            getCellFormula of every formula cell
//   encode TEXTS           HSSFFormulaParser.parse of every formula text
// decode and encode print the number of formulas and the characters or tokens they came to.
import java.io.BufferedReader;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import org.apache.poi.hssf.model.HSSFFormulaParser;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.formula.ptg.Ptg;
import org.apache.poi.ss.usermodel.Cell;
import org.apache.poi.ss.usermodel.CellType;
import org.apache.poi.ss.usermodel.Row;
import org.apache.poi.ss.usermodel.Sheet;

public class PoiFormulaBench {
  public static void main(String[] args) throws Exception {
    if (args[0].equals("book")) {
      int rows = Integer.parseInt(args[2]);
      try (BufferedReader in = Files.newBufferedReader(Paths.get(args[1]), StandardCharsets.UTF_8);
           HSSFWorkbook book = new HSSFWorkbook()) {
        Sheet sheet = book.createSheet("Sheet1");
        Sheet other = book.createSheet("Sheet2");
        other.createRow(0).createCell(1).setCellValue(1);
        for (int r = 0; r < rows; ++r) sheet.createRow(r).createCell(0).setCellFormula(in.readLine());
        try (FileOutputStream out = new FileOutputStream(args[3])) {
          book.write(out);
        }
      }
    } else if (args[0].equals("decode")) {
      long formulas = 0, chars = 0;
      try (FileInputStream in = new FileInputStream(args[1]); HSSFWorkbook book = new HSSFWorkbook(in)) {
        for (Sheet sheet : book) {
          for (Row row : sheet) {
            for (Cell cell : row) {
              if (cell.getCellType() != CellType.FORMULA) continue;
              chars += cell.getCellFormula().length();
              ++formulas;
            }
          }
        }
      }
      System.out.println(formulas + " " + chars);
    } else {
      long formulas = 0, tokens = 0;
      try (BufferedReader in = Files.newBufferedReader(Paths.get(args[1]), StandardCharsets.UTF_8);
           HSSFWorkbook book = new HSSFWorkbook()) {
        book.createSheet("Sheet1");
        book.createSheet("Sheet2");
        String line;
        while ((line = in.readLine()) != null) {
          Ptg[] ptgs = HSSFFormulaParser.parse(line, book);
          tokens += ptgs.length;
          ++formulas;
        }
      }
      System.out.println(formulas + " " + tokens);
    }
  }
}
