<?xml version="1.0" encoding="utf-8" standalone="yes" ?>
<net:Routing xmlns:net = "http://www.quillon.example/2003/KVO/network" xmlns:dd = "http://www.quillon.example/2003/drivingdirections" xmlns:kvo = "http://www.quillon.example/2003/KVO" xmlns:meta = "http://www.quillon.example/2003/KVO/network/meta">
	<net:Network version = "1.0">
		<net:Sources>
			<kvo:TableDef id = "streets" href = "streets.kvo"/>
		</net:Sources>
		<net:Tables>
			<kvo:TableDef id = "speedskvo" href = "streets.rsx\speedskvo.kvo"/>
		</net:Tables>
		<net:Hierarchy>
			<net:Level order = "1" href = "streets.rsx\streets.tpc">
				<net:Params>
					<kvo:Param name = "AreaMin" value = "500"/>
					<kvo:Param name = "AreaMax" value = "1000"/>
					<kvo:Param name = "UseTurnTime" value = "yes"/>
				</net:Params>
				<net:Attributes>
					<kvo:Fields>
						<kvo:FieldDef name = "length" type = "float" units = "meters" value = "streets.len_m"/>
						<kvo:FieldDef name = "time" type = "float" value = "(length/speedskvo.SPEED WHERE speedskvo.FCCFrom = streets.type ) * 3600"/>
						<kvo:FieldDef name = "shape" type = "geometry" value = "streets.Shape"/>
					</kvo:Fields>
				</net:Attributes>
			</net:Level>
		</net:Hierarchy>
	</net:Network>
	<dd:DrivingDirections version = "1.0">
		<dd:AttributesMapping>
			<kvo:Param name = "shape" value = "shape"/>
			<kvo:Param name = "length" value = "length"/>
			<kvo:Param name = "time" value = "time"/>
		</dd:AttributesMapping>
	</dd:DrivingDirections>
	<meta:MetaData version = "1.0">
		<meta:MetaTag name = "Vendor" value = ""/>
		<meta:MetaTag name = "ProductName" value = ""/>
		<meta:MetaTag name = "ProductVersion" value = ""/>
		<meta:MetaTag name = "Geography" value = ""/>
		<meta:MetaTag name = "Description" value = ""/>
		<meta:MetaTag name = "Time" value = ""/>
	</meta:MetaData>
	<build:BuildParameters version = "1.0" xmlns:build = "http://www.quillon.example/2003/KVO/network/build">
		<build:NetworkAttributes>
			<build:NetworkAttribute name = "OneWayFT" usagetype = "restriction" datatype = "boolean" value = "&quot;streets.oneway&quot; = &apos;1&apos;"/>
			<build:NetworkAttribute name = "OneWayTF" usagetype = "restriction" datatype = "boolean" value = "&quot;streets.oneway&quot; = &apos;2&apos;"/>
			<build:NetworkAttribute name = "OpenedInBothDirections" usagetype = "restriction" datatype = "boolean" value = "&quot;streets.oneway&quot; = &apos;3&apos;"/>
			<build:NetworkAttribute name = "ClosedInBothDirections" usagetype = "restriction" datatype = "boolean" value = "&quot;streets.oneway&quot; = &apos;0&apos;"/>
			<build:NetworkAttribute name = "Length" usagetype = "cost" datatype = "float" units = "meters" value = "streets.len_m"/>
		</build:NetworkAttributes>
	</build:BuildParameters>
</net:Routing>
