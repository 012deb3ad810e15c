// A library that holds nothing but embedded resources, as the icon and
// module update libraries do.
