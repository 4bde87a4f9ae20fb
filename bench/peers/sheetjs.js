// read FILE: prints the non-empty cell count; write FILE ROWS: writes the standard sheet.
const XLSX = require(__dirname + "/node_modules/xlsx");
const [mode, file, rowsArg] = process.argv.slice(2);
if (mode === "read") {
  const book = XLSX.readFile(file);
  let cells = 0;
  for (const name of book.SheetNames) {
    const sheet = book.Sheets[name];
    for (const key in sheet) if (key[0] !== "!" && sheet[key].v !== undefined && sheet[key].v !== "") ++cells;
  }
  console.log(cells);
} else {
  const rows = Number(rowsArg);
  const aoa = [];
  for (let r = 0; r < rows; ++r) {
    const row = [];
    for (let c = 0; c < 10; ++c) {
      if (c % 2 === 0) row.push(r * 0.5 + c);
      else if ((r + Math.floor(c / 2)) % 2 === 0) row.push("批次" + (r * 10 + c));
      else row.push("正常" + c);
    }
    aoa.push(row);
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(aoa, { dense: true }), "Sheet1");
  XLSX.writeFile(book, file, { bookType: "biff8" });
  console.log(rows * 10);
}
