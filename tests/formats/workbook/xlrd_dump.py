"""Dumps what xlrd reads from a workbook as JSON, for the workbook tests.

usage: xlrd_dump.py FILE [MAXROWS]
Cells of the first MAXROWS rows and of the last MAXROWS rows of each sheet
are listed (all rows when MAXROWS is absent). For .xls files the formatting
is read as well: each cell carries its XF index, described in "xfs".
"""
import json
import sys

import xlrd

path = sys.argv[1]
maxrows = int(sys.argv[2]) if len(sys.argv) > 2 else None
formatting = path.lower().endswith('.xls')
book = xlrd.open_workbook(path, formatting_info=formatting)


def rgb(index):
    colour = book.colour_map.get(index) if formatting else None
    return '%02X%02X%02X' % colour if colour else None


out = {'sheets': [], 'names': [], 'xfs': {}}
used_xfs = set()
for sheet in book.sheets():
    rows = range(sheet.nrows)
    if maxrows is not None and sheet.nrows > 2 * maxrows:
        rows = list(range(maxrows)) + list(range(sheet.nrows - maxrows, sheet.nrows))
    cells = {}
    for r in rows:
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY and not formatting:
                continue
            entry = {'type': cell.ctype, 'value': cell.value}
            if formatting:
                if cell.ctype == xlrd.XL_CELL_EMPTY and cell.xf_index is None:
                    continue
                entry['xf'] = cell.xf_index
                used_xfs.add(cell.xf_index)
            cells['%d,%d' % (r, c)] = entry
    info = {'name': sheet.name, 'nrows': sheet.nrows, 'ncols': sheet.ncols, 'cells': cells}
    if formatting:
        info['colwidths'] = {str(c): ci.width for c, ci in sheet.colinfo_map.items()}
        info['rowheights'] = {str(r): ri.height for r, ri in sheet.rowinfo_map.items()
                              if ri.has_default_height == 0}
        info['frozen'] = bool(sheet.panes_are_frozen)
        info['frozenRows'] = sheet.horz_split_pos
        info['frozenColumns'] = sheet.vert_split_pos
        info['merged'] = [list(m) for m in sheet.merged_cells]
    out['sheets'].append(info)

if formatting:
    for n in book.name_obj_list:
        entry = {'name': n.name, 'builtin': n.builtin, 'hidden': n.hidden, 'scope': n.scope}
        try:
            entry['area'] = list(n.area2d(clipped=False))[1:]
        except Exception as e:  # not an area
            entry['area'] = str(e)
        out['names'].append(entry)
    for x in used_xfs:
        xf = book.xf_list[x]
        font = book.font_list[xf.font_index]
        out['xfs'][str(x)] = {
            'bold': font.weight == 700,
            'fontName': font.name,
            'fontHeight': font.height,
            'fontColour': rgb(font.colour_index),
            'fillPattern': xf.background.fill_pattern,
            'fillColour': rgb(xf.background.pattern_colour_index),
            'borders': [xf.border.left_line_style, xf.border.right_line_style,
                        xf.border.top_line_style, xf.border.bottom_line_style],
            'hAlign': xf.alignment.hor_align,
            'vAlign': xf.alignment.vert_align,
        }

json.dump(out, sys.stdout, ensure_ascii=False)
