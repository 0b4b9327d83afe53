/* Links of the sample, each as the pair of rows the program writes (one
   row in each direction), with display texts read from the records: a
   reference as first author, year, type in brackets and title; any other
   record by its name. Records are found by name.

   - the collection "Favourites": four references, plain membership rows
     without a relationship (as adding to a collection writes them, with no
     stamps);
   - the composition "Monograph draft": its outline (four chapters, the
     section "Mills and weirs" below "The valley before drainage"), one
     suggested reading and one glossary category;
   - links made in the link picker (stamped, relationship and its reverse):
     a reference citing another, notes and tasks related to references and
     notes. The links of the deleted task are marked in 80-recycle.sql. */

/* The collection Favourites. */
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM folder a, bib b WHERE a.Folder = 'Favourites' AND b.Title = 'The river as palimpsest: layered channels of a lowland valley';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Folder', b.Folder_ID, b.Folder, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM bib a, folder b WHERE a.Title = 'The river as palimpsest: layered channels of a lowland valley' AND b.Folder = 'Favourites';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM folder a, bib b WHERE a.Folder = 'Favourites' AND b.Title = 'Beaver ponds and the return of wet meadows';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Folder', b.Folder_ID, b.Folder, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM bib a, folder b WHERE a.Title = 'Beaver ponds and the return of wet meadows' AND b.Folder = 'Favourites';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM folder a, bib b WHERE a.Folder = 'Favourites' AND b.Title = 'Die Überschwemmung von 1954 im Gedächtnis eines Dorfes';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Folder', b.Folder_ID, b.Folder, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM bib a, folder b WHERE a.Title = 'Die Überschwemmung von 1954 im Gedächtnis eines Dorfes' AND b.Folder = 'Favourites';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM folder a, bib b WHERE a.Folder = 'Favourites' AND b.Title = 'Field season report: sediment cores from the Wend oxbows';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Folder', b.Folder_ID, b.Folder, '', '', -1, CAST(NULL AS INTEGER), 10, CAST(NULL AS CHAR(20)), CAST(NULL AS DATE), ''
  FROM bib a, folder b WHERE a.Title = 'Field season report: sediment cores from the Wend oxbows' AND b.Folder = 'Favourites';

/* The outline of Monograph draft: chapters at the top level, one section below a chapter. */
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Note', b.Note_ID, b.Title, 'Outline', '', -1, 1, 11, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Introduction';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Note', b.Note_ID, b.Title, 'Outline', '', -1, 2, 12, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'The valley before drainage';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Note', b.Note_ID, b.Title, 'Outline', '', -1, 3, 13, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'After straightening';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Note', b.Note_ID, b.Title, 'Outline', '', -1, 4, 14, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Conclusion';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Note', b.Note_ID, b.Title, 'Outline', '', p.Link_ID, 1, CAST(CAST(p.Link_ID AS CHAR(10)) + '1' AS INTEGER), 'Sample', CURRENT_DATE, ''
  FROM folder a, note b, link_rec p WHERE a.Folder = 'Monograph draft' AND b.Title = 'Mills and weirs'
    AND p.Link_from = 'Folder' AND p.Link_from_ID = a.Folder_ID AND p.Link_relationship = 'Outline' AND p.Link_to_rec = 'The valley before drainage';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', b.Note_ID, b.Title, 'Folder', a.Folder_ID, a.Folder, 'Outline', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Introduction';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', b.Note_ID, b.Title, 'Folder', a.Folder_ID, a.Folder, 'Outline', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'The valley before drainage';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', b.Note_ID, b.Title, 'Folder', a.Folder_ID, a.Folder, 'Outline', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Mills and weirs';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', b.Note_ID, b.Title, 'Folder', a.Folder_ID, a.Folder, 'Outline', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'After straightening';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', b.Note_ID, b.Title, 'Folder', a.Folder_ID, a.Folder, 'Outline', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, note b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Conclusion';

/* Suggested reading (for the chapter Introduction) and a glossary entry of Monograph draft. */
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, 'Suggested Reading', 'Introduction', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, bib b WHERE a.Folder = 'Monograph draft' AND b.Title = 'Drainage and enclosure of the northern fens';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Folder', b.Folder_ID, b.Folder, 'Suggested Reading', 'Introduction', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM bib a, folder b WHERE a.Title = 'Drainage and enclosure of the northern fens' AND b.Folder = 'Monograph draft';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Folder', a.Folder_ID, a.Folder, 'Category', b.Category_ID, b.Category, 'Glossary', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM folder a, category b WHERE a.Folder = 'Monograph draft' AND b.Category = 'Freshwater';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Category', a.Category_ID, a.Category, 'Folder', b.Folder_ID, b.Folder, 'Glossary', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM category a, folder b WHERE a.Category = 'Freshwater' AND b.Folder = 'Monograph draft';

/* Links made in the link picker. */
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, 'Cited', 'Takes up the idea of the 1958 paper', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM bib a, bib b WHERE a.Title = 'Reading the floodplain palimpsest through repeat photography' AND b.Title = 'The river as palimpsest: layered channels of a lowland valley';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, 'Cited By', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM bib a, bib b WHERE a.Title = 'The river as palimpsest: layered channels of a lowland valley' AND b.Title = 'Reading the floodplain palimpsest through repeat photography';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', a.Note_ID, a.Title, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM note a, bib b WHERE a.Title = 'Core descriptions, August 2022' AND b.Title = 'Field season report: sediment cores from the Wend oxbows';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Note', b.Note_ID, b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM bib a, note b WHERE a.Title = 'Field season report: sediment cores from the Wend oxbows' AND b.Title = 'Core descriptions, August 2022';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', a.Note_ID, a.Title, 'Reference', b.Ref_ID, IF(POS(';' IN b.Authors) > 0 THEN SUBSTRING(b.Authors FROM 1 FOR POS(';' IN b.Authors) - 1) ELSE b.Authors) + ' ' + CAST(b.Year_pub AS CHAR(4)) + '  (' + b.Ref_type + ') ' + b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM note a, bib b WHERE a.Title = 'Questions for the archive visit' AND b.Title = 'Sluice house logbooks, 1921-1958';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Reference', a.Ref_ID, IF(POS(';' IN a.Authors) > 0 THEN SUBSTRING(a.Authors FROM 1 FOR POS(';' IN a.Authors) - 1) ELSE a.Authors) + ' ' + CAST(a.Year_pub AS CHAR(4)) + '  (' + a.Ref_type + ') ' + a.Title, 'Note', b.Note_ID, b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM bib a, note b WHERE a.Title = 'Sluice house logbooks, 1921-1958' AND b.Title = 'Questions for the archive visit';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Task', a.Task_ID, a.Task, 'Note', b.Note_ID, b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM task a, note b WHERE a.Task = 'Draft the literature review chapter' AND b.Title = 'Introduction';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', a.Note_ID, a.Title, 'Task', b.Task_ID, b.Task, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM note a, task b WHERE a.Title = 'Introduction' AND b.Task = 'Draft the literature review chapter';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Task', a.Task_ID, a.Task, 'Note', b.Note_ID, b.Title, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM task a, note b WHERE a.Task = 'Book the coring equipment' AND b.Title = 'Core descriptions, August 2022';
INSERT INTO link_rec (Link_from, Link_from_ID, Link_from_rec, Link_to, Link_to_ID, Link_to_rec, Link_relationship, Description, Link_parent, Link_order, Link_parent_order, Created_by, Date_created, Deleted)
  SELECT 'Note', a.Note_ID, a.Title, 'Task', b.Task_ID, b.Task, 'Related', '', -1, CAST(NULL AS INTEGER), 10, 'Sample', CURRENT_DATE, ''
  FROM note a, task b WHERE a.Title = 'Core descriptions, August 2022' AND b.Task = 'Book the coring equipment';
