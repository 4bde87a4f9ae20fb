// The picture workloads with Apache POI:
//   write FILE N      a book whose one sheet holds N distinct PNG pictures
//   read FILE         prints the pictures of the book's store and their bytes
//   copy IN OUT       reads IN and writes it to OUT; prints the same
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import javax.imageio.ImageIO;
import org.apache.poi.hssf.usermodel.HSSFClientAnchor;
import org.apache.poi.hssf.usermodel.HSSFPatriarch;
import org.apache.poi.hssf.usermodel.HSSFPictureData;
import org.apache.poi.hssf.usermodel.HSSFSheet;
import org.apache.poi.hssf.usermodel.HSSFWorkbook;
import org.apache.poi.ss.usermodel.Workbook;

public class PoiPictureBench {
  // A 64 x 64 picture of noise, different for every n (about 12 KB as PNG).
  static byte[] png(int n) throws Exception {
    BufferedImage image = new BufferedImage(64, 64, BufferedImage.TYPE_INT_RGB);
    long x = 0x9E3779B97F4A7C15L * (n + 1);
    for (int y = 0; y < 64; ++y) {
      for (int c = 0; c < 64; ++c) {
        x = x * 6364136223846793005L + 1442695040888963407L;
        image.setRGB(c, y, (int) (x >>> 40));
      }
    }
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    ImageIO.write(image, "png", out);
    return out.toByteArray();
  }

  static void print(HSSFWorkbook book) {
    long bytes = 0;
    int count = 0;
    for (HSSFPictureData p : book.getAllPictures()) {
      ++count;
      bytes += p.getData().length;
    }
    System.out.println(count + " " + bytes);
  }

  public static void main(String[] args) throws Exception {
    if (args[0].equals("write")) {
      int n = Integer.parseInt(args[2]);
      try (HSSFWorkbook book = new HSSFWorkbook()) {
        HSSFSheet sheet = book.createSheet("Sheet1");
        HSSFPatriarch patriarch = sheet.createDrawingPatriarch();
        for (int i = 0; i < n; ++i) {
          int index = book.addPicture(png(i), Workbook.PICTURE_TYPE_PNG);
          int col = (i % 10) * 2, row = (i / 10) * 4;
          patriarch.createPicture(
              new HSSFClientAnchor(0, 0, 0, 0, (short) col, row, (short) (col + 2), row + 4), index);
        }
        try (FileOutputStream out = new FileOutputStream(args[1])) {
          book.write(out);
        }
        print(book);
      }
    } else if (args[0].equals("read")) {
      try (FileInputStream in = new FileInputStream(args[1]); HSSFWorkbook book = new HSSFWorkbook(in)) {
        print(book);
      }
    } else {
      try (FileInputStream in = new FileInputStream(args[1]); HSSFWorkbook book = new HSSFWorkbook(in)) {
        try (FileOutputStream out = new FileOutputStream(args[2])) {
          book.write(out);
        }
        print(book);
      }
    }
  }
}
