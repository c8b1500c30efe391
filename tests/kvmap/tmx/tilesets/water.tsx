<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="water" tilewidth="16" tileheight="16" tilecount="2" columns="2">
 <image source="water.png" width="32" height="16"/>
 <tile id="0">
  <properties>
   <property name="kind" type="int" value="2"/>
  </properties>
 </tile>
 <tile id="1">
  <properties>
   <property name="kind" type="int" value="3"/>
  </properties>
 </tile>
</tileset>
